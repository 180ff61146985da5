// This test program carries a bundle whose manifest lacks bundle.symbolic_name: the framework's
// Init fails with the install error but leaves the framework initialised, as the library does,
// so the Start after it starts the framework without that bundle.
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/Framework.h"
#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/FrameworkFactory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>

namespace
{
using namespace cppmicroservices;

TEST(EmbeddedBroken, InitFailsWithTheInstallErrorAndStartStartsWithoutTheBundle)
{
    auto framework = FrameworkFactory().NewFramework();
    try
    {
        framework.Init();
        ADD_FAILURE() << "Init installed a bundle without a symbolic name";
    }
    catch (std::runtime_error const& e)
    {
        EXPECT_NE(std::string(e.what()).find("bundle.symbolic_name is not defined in the bundle "
                                             "manifest for bundle broken"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(framework.GetState(), Bundle::STATE_STARTING);
    framework.Start();
    EXPECT_EQ(framework.GetState(), Bundle::STATE_ACTIVE);
    EXPECT_EQ(framework.GetBundleContext().GetBundles().size(), 1u) << "the system bundle only";
    framework.Stop();
    framework.WaitForStop(std::chrono::seconds(10));
}

} // namespace
