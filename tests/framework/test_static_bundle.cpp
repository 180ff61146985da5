// A static bundle: linked into this program, imported with CPPMICROSERVICES_IMPORT_BUNDLE, its
// manifest in the archive appended to the program. Init installs it from the program, and its
// start runs its activator from the program's own symbols.
#include "Bound.h"
#include "Started.h"

#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/BundleImport.h"
#include "cppmicroservices/Framework.h"
#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/FrameworkFactory.h"

#include <gtest/gtest.h>

#include <string>

CPPMICROSERVICES_IMPORT_BUNDLE(static_bundle)

namespace
{
using namespace cppmicroservices;

TEST(StaticBundleTest, IsInstalledFromTheProgramAndStartsItsActivator)
{
    auto framework = FrameworkFactory().NewFramework();
    framework.Init();
    auto context = framework.GetBundleContext();
    Bundle found;
    for (auto const& bundle : context.GetBundles())
    {
        if (bundle.GetSymbolicName() == "static_bundle")
        {
            found = bundle;
        }
    }
    ASSERT_TRUE(found) << "the static bundle was not installed";
    EXPECT_EQ(found.GetState(), Bundle::STATE_INSTALLED);
    framework.Start();
    found.Start();
    EXPECT_EQ(found.GetState(), Bundle::STATE_ACTIVE);
    auto refs = context.GetServiceReferences("fwtest::Started", "(from=static_bundle)");
    EXPECT_EQ(refs.size(), 1u);
    framework.Stop();
    framework.WaitForStop(velatest::bound);
}

} // namespace
