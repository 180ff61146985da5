// The framework properties that hold functions: the bundle validation function, asked before a
// bundle's library is loaded at its start, and the shutdown function, called as WaitForStop
// returns.
#include "Bound.h"
#include "Started.h"

#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/BundleEvent.h"
#include "cppmicroservices/Constants.h"
#include "cppmicroservices/Framework.h"
#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/FrameworkFactory.h"
#include "cppmicroservices/SecurityException.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace cppmicroservices;
using velatest::bound;

std::string const activatorPath = FWTEST_ACTIVATOR_PATH;

// A framework started with `configuration`, stopped at the end.
class StartedWith
{
public:
    explicit StartedWith(FrameworkConfiguration const& configuration)
        : framework(FrameworkFactory().NewFramework(configuration))
    {
        framework.Start();
        context = framework.GetBundleContext();
    }
    StartedWith(StartedWith const&) = delete;
    StartedWith& operator=(StartedWith const&) = delete;
    ~StartedWith()
    {
        framework.Stop();
        framework.WaitForStop(bound);
    }

    bool StartedServiceThere() { return !context.GetServiceReferences("fwtest::Started").empty(); }

    Framework framework;
    BundleContext context;
};

// What the validation function saw of each bundle it was asked about.
struct Asked
{
    std::vector<std::string> names;
    std::vector<Bundle::State> states;
};

FrameworkConfiguration Validating(Asked& asked, std::function<bool()> answer)
{
    std::function<bool(Bundle const&)> validation = [&asked, answer](Bundle const& bundle)
    {
        asked.names.push_back(bundle.GetSymbolicName());
        asked.states.push_back(bundle.GetState());
        return answer();
    };
    return {{Constants::FRAMEWORK_BUNDLE_VALIDATION_FUNC, validation}};
}

TEST(BundleValidationTest, AnAcceptedBundleStartsAndIsAskedAtEachStart)
{
    Asked asked;
    StartedWith f(Validating(asked, [] { return true; }));
    Bundle bundle = f.context.InstallBundles(activatorPath).at(0);
    EXPECT_TRUE(asked.names.empty()) << "asked at install";
    bundle.Start();
    EXPECT_EQ(bundle.GetState(), Bundle::STATE_ACTIVE);
    EXPECT_TRUE(f.StartedServiceThere());
    bundle.Stop();
    bundle.Start();
    EXPECT_EQ(asked.names, (std::vector<std::string>{"fwtest_activator", "fwtest_activator"}));
    EXPECT_EQ(asked.states,
              (std::vector<Bundle::State>{Bundle::STATE_STARTING, Bundle::STATE_STARTING}));
}

TEST(BundleValidationTest, ARefusedBundleDoesNotStart)
{
    Asked asked;
    std::vector<BundleEvent::Type> events;
    StartedWith f(Validating(asked, [] { return false; }));
    Bundle bundle = f.context.InstallBundles(activatorPath).at(0);
    f.context.AddBundleListener([&](BundleEvent const& e) { events.push_back(e.GetType()); });
    try
    {
        bundle.Start();
        FAIL() << "a refused bundle started";
    }
    catch (SecurityException const& e)
    {
        EXPECT_EQ(std::string(e.what()), "Bundle fwtest_activator (location=" + activatorPath +
                                             ") failed bundle validation.");
        EXPECT_EQ(e.GetBundle(), bundle);
    }
    EXPECT_EQ(bundle.GetState(), Bundle::STATE_RESOLVED);
    EXPECT_FALSE(f.StartedServiceThere());
    EXPECT_EQ(events, (std::vector<BundleEvent::Type>{
                          BundleEvent::BUNDLE_RESOLVED, BundleEvent::BUNDLE_STARTING,
                          BundleEvent::BUNDLE_STOPPING, BundleEvent::BUNDLE_STOPPED}));
}

TEST(BundleValidationTest, AValidationThatThrowsRefusesTheBundleAndSaysSo)
{
    Asked asked;
    std::vector<FrameworkEvent> warnings;
    StartedWith f(Validating(asked, []() -> bool { throw std::runtime_error("not today"); }));
    f.context.AddFrameworkListener(
        [&](FrameworkEvent const& e)
        {
            if (e.GetType() == FrameworkEvent::FRAMEWORK_WARNING)
            {
                warnings.push_back(e);
            }
        });
    Bundle bundle = f.context.InstallBundles(activatorPath).at(0);
    try
    {
        bundle.Start();
        FAIL() << "a refused bundle started";
    }
    catch (SecurityException const& e)
    {
        EXPECT_STREQ(e.what(), "not today");
        EXPECT_EQ(e.GetBundle(), bundle);
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].GetMessage(), "The bundle validation function threw an exception");
    EXPECT_EQ(warnings[0].GetBundle(), bundle);
    EXPECT_THROW(std::rethrow_exception(warnings[0].GetThrowable()), std::runtime_error);
    EXPECT_EQ(bundle.GetState(), Bundle::STATE_RESOLVED);
}

TEST(BundleValidationTest, ABundleWithoutActivatorOrAnEmptyFunctionIsNotAsked)
{
    Asked asked;
    {
        StartedWith f(Validating(asked, [] { return false; }));
        Bundle bundle = f.context.InstallBundles(FWTEST_BUNDLE_PATH).at(0);
        bundle.Start();
        EXPECT_EQ(bundle.GetState(), Bundle::STATE_ACTIVE);
    }
    EXPECT_TRUE(asked.names.empty());

    StartedWith f(
        {{Constants::FRAMEWORK_BUNDLE_VALIDATION_FUNC, std::function<bool(Bundle const&)>()}});
    Bundle bundle = f.context.InstallBundles(activatorPath).at(0);
    bundle.Start();
    EXPECT_TRUE(f.StartedServiceThere());
}

TEST(ShutdownFunctionTest, RunsOnTheWaitersThreadEachTimeAWaitForStopEnds)
{
    std::vector<std::thread::id> calls;
    std::function<void()> shutdown = [&] { calls.push_back(std::this_thread::get_id()); };
    auto framework = FrameworkFactory().NewFramework(
        FrameworkConfiguration{{Constants::FRAMEWORK_EXTRA_SHUTDOWN_FUNC, shutdown}});
    // Never initialised: the wait ends at once.
    framework.WaitForStop(bound);
    EXPECT_EQ(calls.size(), 1u);

    framework.Start();
    EXPECT_EQ(framework.WaitForStop(std::chrono::milliseconds(1)).GetType(),
              FrameworkEvent::FRAMEWORK_WAIT_TIMEDOUT);
    EXPECT_EQ(calls.size(), 1u) << "a wait that timed out ran it";

    auto waiter = std::async(std::launch::async,
                             [&]
                             {
                                 framework.WaitForStop(bound);
                                 return std::this_thread::get_id();
                             });
    framework.Stop();
    ASSERT_EQ(waiter.wait_for(bound), std::future_status::ready);
    auto const waiterThread = waiter.get();
    framework.WaitForStop(bound);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1], waiterThread);
    EXPECT_EQ(calls[2], std::this_thread::get_id());
}

TEST(ShutdownFunctionTest, RunsWhenTheLastHandleOfARunningFrameworkGoes)
{
    int calls = 0;
    std::function<void()> shutdown = [&] { ++calls; };
    {
        auto framework = FrameworkFactory().NewFramework(
            FrameworkConfiguration{{Constants::FRAMEWORK_EXTRA_SHUTDOWN_FUNC, shutdown}});
        framework.Start();
        auto copy = framework;
    }
    // The library calls it more than once here; it has to bear repeated calls.
    EXPECT_GE(calls, 1);
}

TEST(LastModifiedTest, IsWhenTheBundleWasInstalledOrUninstalled)
{
    auto const beforeStart = std::chrono::steady_clock::now();
    StartedWith f({});
    // The system bundle's is the framework's Init.
    EXPECT_GE(f.framework.GetLastModified(), beforeStart);
    auto const before = std::chrono::steady_clock::now();
    Bundle bundle = f.context.InstallBundles(FWTEST_BUNDLE_PATH).at(0);
    auto const installed = bundle.GetLastModified();
    // Kept in whole milliseconds.
    EXPECT_GE(installed, before - std::chrono::milliseconds(1));
    EXPECT_LE(installed, std::chrono::steady_clock::now());
    bundle.Start();
    bundle.Stop();
    EXPECT_EQ(bundle.GetLastModified(), installed);
    bundle.Uninstall();
    EXPECT_GE(bundle.GetLastModified(), installed);
    EXPECT_THROW(Bundle().GetLastModified(), std::invalid_argument);
}

} // namespace
