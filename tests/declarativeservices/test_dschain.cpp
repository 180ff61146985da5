// A chain of 10,000 delayed components, each bound to the next through a mandatory static
// reference (support/dschain, ten bundles of 1,000 links), is started, got, torn down from its
// end, set up again and stopped. The library overflows the stack at the first GetService of a chain
// of 3,000: it activates each link inside the framework's call of the previous one's factory.
#include "Bound.h"
#include "DsChain.h"

#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/Framework.h"
#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/FrameworkFactory.h"

#include "compendiumsetup/CompendiumBundles.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace cppmicroservices;

constexpr std::size_t chainLength = DSCHAIN_LENGTH;

// What the last link binds: the one past it, registered by the test.
class End final : public dschain::Link
{
public:
    std::size_t Length() const override { return 0; }
};

class ChainHost
{
public:
    ChainHost() : framework(FrameworkFactory().NewFramework())
    {
        framework.Start();
        context = framework.GetBundleContext();
        compendiumsetup::startCompendium(context);
        for (int k = 0; k < DSCHAIN_BUNDLES; ++k)
        {
            bundles.push_back(context.InstallBundles(path(k)).at(0));
        }
    }
    ~ChainHost()
    {
        framework.Stop();
        framework.WaitForStop(velatest::bound);
    }

    static std::string path(int k)
    {
        return DSCHAIN_BUNDLE_DIR "/" DSCHAIN_BUNDLE_PREFIX + std::to_string(k) + ".so";
    }

    void start()
    {
        for (auto& b : bundles)
        {
            b.Start();
        }
    }

    void stop()
    {
        for (auto& b : bundles)
        {
            b.Stop();
        }
    }

    void registerEnd()
    {
        end = context.RegisterService<dschain::Link>(
            std::make_shared<End>(), {{"component.name", "link_" + std::to_string(chainLength)}});
    }

    std::shared_ptr<dschain::Link> head()
    {
        auto refs = context.GetServiceReferences<dschain::Link>("(component.name=link_0000)");
        return refs.size() == 1 ? context.GetService(refs.front()) : nullptr;
    }

    std::size_t registeredLinks()
    {
        return context.GetServiceReferences<dschain::Link>("(component.name=link_*)").size();
    }

    // The links alive, as the bundles count them once their libraries are loaded.
    static long liveLinks()
    {
        long count = 0;
        for (int k = 0; k < DSCHAIN_BUNDLES; ++k)
        {
            void* library = dlopen(path(k).c_str(), RTLD_LAZY | RTLD_NOLOAD);
            if (library == nullptr)
            {
                continue;
            }
            auto live = reinterpret_cast<long (*)()>(dlsym(library, "dschain_live"));
            count += live != nullptr ? live() : -1000000;
            dlclose(library);
        }
        return count;
    }

    Framework framework;
    BundleContext context;
    std::vector<Bundle> bundles;
    ServiceRegistration<dschain::Link> end;
};

TEST(DsChain, ChainOfTenThousandStartsIsGotTornDownFromItsEndSetUpAgainAndStops)
{
    ChainHost host;
    host.registerEnd();
    host.start();
    // Each link registered once the one it binds is: the end's registration ran up the chain.
    ASSERT_EQ(host.registeredLinks(), chainLength + 1);

    auto head = host.head();
    ASSERT_TRUE(head);
    EXPECT_EQ(head->Length(), chainLength);
    EXPECT_EQ(host.liveLinks(), static_cast<long>(chainLength));

    // The end leaves: every link, from the last to the first, loses what it binds.
    host.end.Unregister();
    EXPECT_EQ(host.registeredLinks(), 0u);
    EXPECT_EQ(head->Length(), chainLength) << "a consumer keeps what it holds";
    head.reset();
    EXPECT_EQ(host.liveLinks(), 0);

    host.registerEnd();
    head = host.head();
    ASSERT_TRUE(head);
    EXPECT_EQ(head->Length(), chainLength);
    head.reset();

    host.stop();
    EXPECT_EQ(host.registeredLinks(), 1u) << "only the test's own end is left";
    EXPECT_EQ(host.liveLinks(), 0);
}

} // namespace
