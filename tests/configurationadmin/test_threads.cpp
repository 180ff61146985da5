// Configuration Admin when no thread can be created: its start fails, saying why, leaves nothing
// behind and hangs nothing; once threads can be created again it starts.
#include "CmTestSupport.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

namespace
{
std::atomic<bool> threadsFail{false};
}

// Stands in for the C library's pthread_create in this program (the program exports it, so the
// libraries' calls come here) and fails while threadsFail is set, as when the process is out of
// threads.
extern "C" int pthread_create(pthread_t* thread, pthread_attr_t const* attr, void* (*start)(void*),
                              void* arg) noexcept
{
    using Create = int (*)(pthread_t*, pthread_attr_t const*, void* (*)(void*), void*);
    static auto const next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    if (threadsFail)
    {
        return EAGAIN;
    }
    return next(thread, attr, start, arg);
}

namespace
{
using namespace cmtest;

TEST(CmThreads, WithoutAThreadTheStartFailsClearlyAndALaterStartWorks)
{
    auto framework = cppmicroservices::FrameworkFactory().NewFramework();
    framework.Start();
    auto context = framework.GetBundleContext();
    // Installed as compendiumsetup does it, but started here, with no thread to be had.
    compendiumsetup::loadDependenciesBeside(VELA_CONFIGURATION_ADMIN_BUNDLE);
    auto bundles = context.InstallBundles(VELA_CONFIGURATION_ADMIN_BUNDLE);
    ASSERT_EQ(bundles.size(), 1u);
    auto cm = bundles.front();

    threadsFail = true;
    try
    {
        cm.Start();
        threadsFail = false;
        ADD_FAILURE() << "the start succeeded without a thread";
    }
    catch (std::runtime_error const& e)
    {
        threadsFail = false;
        // The bundle's start failed, for the reason the system gives for a thread it refuses.
        std::string const what = e.what();
        EXPECT_NE(what.find("configuration_admin"), std::string::npos) << what;
        EXPECT_NE(what.find(std::generic_category().message(EAGAIN)), std::string::npos) << what;
    }
    EXPECT_NE(cm.GetState(), cppmicroservices::Bundle::STATE_ACTIVE);
    EXPECT_FALSE(context.GetServiceReference<ConfigurationAdmin>());

    cm.Start();
    auto ref = context.GetServiceReference<ConfigurationAdmin>();
    ASSERT_TRUE(ref);
    auto admin = context.GetService(ref);
    Journal journal;
    auto service = std::make_shared<RecordingManagedService>(journal, "ms");
    auto reg = context.RegisterService<ManagedService>(service, PidProperty("t"));
    ASSERT_TRUE(Ready(admin->GetConfiguration("t")->Update(AnyMap{{"k", 1}})));
    EXPECT_EQ(journal.All().size(), 1u);
    admin.reset();
    framework.Stop();
    framework.WaitForStop(velatest::bound);
}

} // namespace
