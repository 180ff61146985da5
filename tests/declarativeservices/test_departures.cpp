// Where the library's Declarative Services has a fault that ours mends (docs/departures.md): these
// pass on ours, and the lane against the real library leaves them out.
#include "TestGreeter.h"

#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/Framework.h"
#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/FrameworkFactory.h"
#include "cppmicroservices/cm/ConfigurationAdmin.hpp"

#include "compendiumsetup/CompendiumBundles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace
{
using namespace cppmicroservices;
using cppmicroservices::service::cm::ConfigurationAdmin;

// A framework with both compendium bundles, the test bundle started and its ModifiedComponent
// configured (it requires the configuration "fwtest.modified").
class DsDepartures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        framework.Start();
        context = framework.GetBundleContext();
        compendium = compendiumsetup::startCompendium(context);
        UpdateConfiguration(1);
        bundle = context.InstallBundles(FWTEST_BUNDLE_PATH).at(0);
    }

    void TearDown() override
    {
        framework.Stop();
        framework.WaitForStop(std::chrono::seconds(10));
    }

    void UpdateConfiguration(int k)
    {
        auto admin = context.GetService(context.GetServiceReference<ConfigurationAdmin>());
        ASSERT_TRUE(admin);
        admin->GetConfiguration("fwtest.modified")->Update(AnyMap{{"k", k}}).get();
    }

    std::vector<ServiceReference<fwtest::Greeter>> Registered()
    {
        return context.GetServiceReferences<fwtest::Greeter>("(mode=vela)");
    }

    std::string Greet()
    {
        auto refs = Registered();
        auto service = refs.empty() ? nullptr : context.GetService(refs.front());
        return service ? service->Greet() : std::string("no service");
    }

    Framework framework = FrameworkFactory().NewFramework();
    BundleContext context;
    std::vector<Bundle> compendium;
    Bundle bundle;
};

TEST_F(DsDepartures, ABundleStartedAgainGivesItsCodeTheNewContext)
{
    // The component's constructor asks for its bundle's context (GetBundleContext()). The
    // library keeps the bundle's library loaded across the restart but does not hand it the new
    // context: the constructor gets std::bad_weak_ptr, and the component is never created again.
    for (int start = 0; start < 3; ++start)
    {
        bundle.Start();
        EXPECT_EQ(Greet(), "modified") << "start " << start;
        bundle.Stop();
    }
}

TEST_F(DsDepartures, ANewConfigurationAdminBringsNoConfigurationOfTheOldOne)
{
    // The library's runtime keeps the configuration of the admin that went, and registers the
    // component again with it when a new admin comes, which has no configuration at all.
    bundle.Start();
    ASSERT_EQ(Greet(), "modified");
    auto cm = compendium.at(1);
    ASSERT_EQ(cm.GetSymbolicName(), "configuration_admin");
    cm.Stop();
    EXPECT_TRUE(Registered().empty());
    cm.Start();
    EXPECT_TRUE(Registered().empty()) << "the new admin has no configuration for it";
    UpdateConfiguration(2);
    auto refs = Registered();
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_EQ(any_cast<int>(refs.front().GetProperty("k")), 2);
}

} // namespace
