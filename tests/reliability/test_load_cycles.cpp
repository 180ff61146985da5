// Whole life cycles of the built module in one framework, as the service host drives it:
// install libtxnexarcfvela.so, create the configuration, get the service, run it on a thread of
// its own with an immediate shutdown request, remove the configuration, uninstall. Afterwards
// the open file descriptors and the threads are back at their count after the first cycle, and
// (in a build without sanitizers, over 1,000 cycles or more) resident memory after the last
// cycle is within 1 MiB of what it was after cycle 100.
//
// VELA_LOAD_CYCLES sets the count (default 1000: a few seconds, also under the sanitizers, so
// that LeakSanitizer in the asan build sees 1,000 cycles). The long run for the record:
//   VELA_LOAD_CYCLES=10000 <build>/bin/reliability_load_cycles
// and the leak run:
//   VELA_LOAD_CYCLES=1000 valgrind --leak-check=full --error-exitcode=1
//       --errors-for-leak-kinds=definite,indirect <build>/bin/reliability_load_cycles
#include "hoststub/Journal.h"
#include "hoststub/Scenario.h"
#include "rcf/ApplicationService.h"

#include "compendiumsetup/CompendiumBundles.h"

#include <cppmicroservices/Bundle.h>
#include <cppmicroservices/BundleContext.h>
#include <cppmicroservices/Framework.h>
#include <cppmicroservices/FrameworkEvent.h>
#include <cppmicroservices/FrameworkFactory.h>
#include <cppmicroservices/cm/Configuration.hpp>
#include <cppmicroservices/cm/ConfigurationAdmin.hpp>

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VELA_SANITIZED 1
#endif
#endif

namespace
{

using namespace std::chrono_literals;
using cppmicroservices::service::cm::ConfigurationAdmin;

constexpr std::chrono::milliseconds bound = 10s;
constexpr const char* pid = "tarvexservicehost::rcf::vela";
// The conflict check is the real one, per user and realm: a realm of this process only.
const std::string kRealm = "load-" + std::to_string(::getpid());
constexpr long rssSlackBytes = 1024 * 1024;

int cyclesFromEnv()
{
    const char* value = std::getenv("VELA_LOAD_CYCLES");
    return value ? std::max(1, std::atoi(value)) : 1000;
}

// Entries of a /proc folder, without "." and "..": fds (less the one this listing holds open)
// or threads.
long countEntries(const char* folder)
{
    DIR* dir = ::opendir(folder);
    if (dir == nullptr)
    {
        return -1;
    }
    long count = 0;
    while (const dirent* entry = ::readdir(dir))
    {
        if (entry->d_name[0] != '.')
        {
            ++count;
        }
    }
    ::closedir(dir);
    return count;
}

long openFds()
{
    return countEntries("/proc/self/fd") - 1;
}

long threads()
{
    return countEntries("/proc/self/task");
}

// Valgrind keeps the process's memory in its own way, so resident memory says nothing there; it
// puts its preload library into the environment of the program it runs.
[[maybe_unused]] bool underValgrind()
{
    const char* preload = std::getenv("LD_PRELOAD");
    return preload != nullptr && std::strstr(preload, "vgpreload") != nullptr;
}

long residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

class LoadCycles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_framework.Start();
        compendiumsetup::startCompendium(m_framework.GetBundleContext());
        // The journal would grow with every cycle; the scenario stays on for the request.
        hoststub::Journal::setEnabled(false);
    }
    void TearDown() override
    {
        hoststub::Journal::setEnabled(true);
        hoststub::Scenario::reset();
        m_framework.Stop();
        m_framework.WaitForStop(bound);
    }

    // One whole life of the module; a failed step is a fatal failure of the test.
    void cycle(int index)
    {
        SCOPED_TRACE("cycle " + std::to_string(index));
        cppmicroservices::BundleContext context = m_framework.GetBundleContext();
        hoststub::Scenario::reset();
        hoststub::Scenario::requestShutdownAt(hoststub::HostCall::ExposeShutdownInterface,
                                              hoststub::ShutdownRequest::Terminate);

        std::vector<cppmicroservices::Bundle> bundles = context.InstallBundles(VELA_MODULE_PATH);
        ASSERT_EQ(bundles.size(), 1u);
        for (auto& bundle : bundles)
        {
            bundle.Start();
        }

        auto adminReference = context.GetServiceReference<ConfigurationAdmin>();
        ASSERT_TRUE(adminReference);
        std::shared_ptr<ConfigurationAdmin> admin = context.GetService(adminReference);
        ASSERT_TRUE(admin);
        auto configuration = admin->GetConfiguration(pid);
        ASSERT_TRUE(configuration);
        ASSERT_EQ(configuration->Update().wait_for(bound), std::future_status::ready);

        {
            const auto references =
                context.GetServiceReferences<rcf::ApplicationService>("(mode=vela)");
            ASSERT_EQ(references.size(), 1u);
            std::shared_ptr<rcf::ApplicationService> service = context.GetService(references[0]);
            ASSERT_TRUE(service);

            std::packaged_task<int()> task(
                [service] {
                    return service->run({"host", "--realm-id", kRealm});
                });
            std::future<int> result = task.get_future();
            std::thread runner(std::move(task));
            const bool ended = result.wait_for(bound) == std::future_status::ready;
            if (!ended)
            {
                hoststub::deliverShutdown(hoststub::ShutdownRequest::Stop);
            }
            runner.join();
            ASSERT_TRUE(ended) << "run did not end";
            ASSERT_EQ(result.get(), 0);
        }

        ASSERT_EQ(configuration->Remove().wait_for(bound), std::future_status::ready);
        configuration.reset();
        admin.reset();
        for (auto& bundle : bundles)
        {
            bundle.Uninstall();
        }
    }

    cppmicroservices::Framework m_framework = cppmicroservices::FrameworkFactory().NewFramework();
};

TEST_F(LoadCycles, InstallRunUninstallLeavesNothingBehind)
{
    const int cycles = cyclesFromEnv();
    // The first cycle starts what lives as long as the process (the connector's worker, the
    // framework's own threads); the counts are taken after it.
    cycle(0);
    ASSERT_FALSE(HasFatalFailure());
    const long fdsAtStart = openFds();
    const long threadsAtStart = threads();
    long rssAt100 = 0;
    const auto started = std::chrono::steady_clock::now();
    auto lastHundred = started;
    double firstHundredSeconds = 0;
    for (int i = 1; i < cycles; ++i)
    {
        if (i == cycles - 100)
        {
            lastHundred = std::chrono::steady_clock::now();
        }
        cycle(i);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(openFds(), fdsAtStart) << "after cycle " << i;
        ASSERT_EQ(threads(), threadsAtStart) << "after cycle " << i;
        if (i % 1000 == 0)
        {
            std::cout
                << "cycle " << i << ": "
                << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()
                << " s, resident " << residentBytes() / 1024 << " KiB" << std::endl;
        }
        if (i == 100)
        {
            rssAt100 = residentBytes();
            firstHundredSeconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const long rssAtEnd = residentBytes();
    if (cycles > 200)
    {
        const double lastHundredSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - lastHundred).count();
        std::cout << "cycles 1-100 took " << firstHundredSeconds << " s, the last 100 "
                  << lastHundredSeconds << " s" << std::endl;
    }
    std::cout << cycles << " cycles in " << seconds << " s; fds " << fdsAtStart << ", threads "
              << threadsAtStart << "; resident after cycle 100: " << rssAt100 / 1024
              << " KiB, after the last: " << rssAtEnd / 1024 << " KiB" << std::endl;
#if !defined(VELA_SANITIZED)
    if (cycles >= 1000 && !underValgrind())
    {
        EXPECT_LE(rssAtEnd - rssAt100, rssSlackBytes)
            << "resident memory grew by " << (rssAtEnd - rssAt100) / 1024 << " KiB";
    }
#endif
}

} // namespace
