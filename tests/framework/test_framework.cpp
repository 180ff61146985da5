// Framework life cycle: states, the system bundle, stop and wait, restart, and an activator bundle
// handle check.
#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/Constants.h"
#include "cppmicroservices/Framework.h"
#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/FrameworkFactory.h"
#include "cppmicroservices/ServiceEvent.h"
#include "cppmicroservices/cm/ConfigurationAdmin.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
using namespace cppmicroservices;
using cppmicroservices::service::cm::ConfigurationAdmin;

TEST(FrameworkLifecycle, StatesAndSystemBundle)
{
    FrameworkConfiguration cfg{{"custom.key", std::string("value")}};
    auto framework = FrameworkFactory().NewFramework(cfg);
    EXPECT_EQ(framework.GetState(), Bundle::STATE_INSTALLED);
    EXPECT_EQ(framework.GetBundleId(), 0);
    EXPECT_EQ(framework.GetSymbolicName(), Constants::SYSTEM_BUNDLE_SYMBOLICNAME);
    EXPECT_EQ(framework.GetLocation(), Constants::SYSTEM_BUNDLE_LOCATION);
    EXPECT_FALSE(framework.GetBundleContext());
    EXPECT_EQ(framework.WaitForStop(std::chrono::milliseconds(0)).GetType(),
              FrameworkEvent::FRAMEWORK_STOPPED)
        << "returns at once when not running";

    framework.Init();
    EXPECT_EQ(framework.GetState(), Bundle::STATE_STARTING);
    framework.Start();
    EXPECT_EQ(framework.GetState(), Bundle::STATE_ACTIVE);
    auto ctx = framework.GetBundleContext();
    ASSERT_TRUE(ctx);
    EXPECT_EQ(any_cast<std::string>(ctx.GetProperty("custom.key")), "value");
    EXPECT_TRUE(ctx.GetProperty("unknown").Empty());
    EXPECT_EQ(ctx.GetBundle(), framework);
    EXPECT_EQ(ctx.GetBundle(0), framework);
    EXPECT_FALSE(ctx.GetBundle(12345));
    EXPECT_EQ(ctx.GetBundles().size(), 1u);
    EXPECT_TRUE(ctx.GetServiceReference<ConfigurationAdmin>());
    EXPECT_EQ(framework.WaitForStop(std::chrono::milliseconds(20)).GetType(),
              FrameworkEvent::FRAMEWORK_WAIT_TIMEDOUT);

    EXPECT_THROW(Framework{Bundle{}}, std::logic_error);
    EXPECT_NO_THROW(Framework(static_cast<Bundle>(framework)));
    EXPECT_THROW(framework.Uninstall(), std::runtime_error);

    framework.Stop();
    EXPECT_EQ(framework.WaitForStop(std::chrono::seconds(10)).GetType(),
              FrameworkEvent::FRAMEWORK_STOPPED);
    EXPECT_EQ(framework.GetState(), Bundle::STATE_RESOLVED);
    EXPECT_FALSE(ctx);
}

TEST(FrameworkLifecycle, WaitForStopWakesWhenAnotherThreadStops)
{
    auto framework = FrameworkFactory().NewFramework();
    framework.Start();
    std::thread stopper([framework]() mutable { framework.Stop(); });
    EXPECT_EQ(framework.WaitForStop(std::chrono::seconds(10)).GetType(),
              FrameworkEvent::FRAMEWORK_STOPPED);
    stopper.join();
}

TEST(FrameworkLifecycle, RestartsWithFreshRuntimeServices)
{
    auto framework = FrameworkFactory().NewFramework();
    for (int round = 0; round < 3; ++round)
    {
        framework.Start();
        auto ctx = framework.GetBundleContext();
        auto admin = ctx.GetService(ctx.GetServiceReference<ConfigurationAdmin>());
        ASSERT_TRUE(admin) << "round " << round;
        EXPECT_TRUE(admin->ListConfigurations().empty());
        admin->GetConfiguration("x")->Update(AnyMap{{"round", round}}).get();
        framework.Stop();
        ASSERT_EQ(framework.WaitForStop(std::chrono::seconds(10)).GetType(),
                  FrameworkEvent::FRAMEWORK_STOPPED);
    }
}

TEST(FrameworkLifecycle, DroppingTheLastHandleStopsARunningFramework)
{
    BundleContext ctx;
    {
        auto framework = FrameworkFactory().NewFramework();
        framework.Start();
        ctx = framework.GetBundleContext();
        ASSERT_TRUE(ctx);
    }
    EXPECT_FALSE(ctx);
}

TEST(FrameworkLifecycle, StopFromAListenerDoesNotDeadlock)
{
    auto framework = FrameworkFactory().NewFramework();
    framework.Start();
    auto ctx = framework.GetBundleContext();
    ListenerToken token =
        ctx.AddServiceListener([framework](ServiceEvent const&) mutable { framework.Stop(); });
    EXPECT_TRUE(token);
    struct Dummy
    {
    };
    ctx.RegisterService<Dummy>(std::make_shared<Dummy>());
    EXPECT_EQ(framework.WaitForStop(std::chrono::seconds(10)).GetType(),
              FrameworkEvent::FRAMEWORK_STOPPED);
}

} // namespace
