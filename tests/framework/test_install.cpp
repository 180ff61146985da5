// Installing bundles from module files: the good case, and every failure naming file and fault
// while leaving nothing installed.
#include "StartedFramework.h"

#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/BundleEvent.h"
#include "cppmicroservices/Constants.h"
#include "cppmicroservices/Framework.h"
#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/FrameworkFactory.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace
{
using namespace cppmicroservices;

// The tests compare this exact string with GetLocation() and also hand it to dlopen, so one path
// has to serve both as the install location and as the name of the shared library.
std::string const bundlePath = FWTEST_BUNDLE_PATH;
std::string Variant(std::string const& name)
{
    return std::string(FWTEST_VARIANTS_DIR) + "/" + name;
}

// RTLD_NOLOAD makes dlopen return a handle only when the library is already in the process, so
// asking the question never loads it.
bool IsLoaded(std::string const& path)
{
    void* h = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (h != nullptr)
    {
        // A successful probe takes a reference on the library. Without this release the check
        // itself would keep the library loaded.
        dlclose(h);
    }
    return h != nullptr;
}

using InstallTest = velatest::StartedFrameworkTest;

// One bundle is taken through its whole life while a listener records each event, so every call
// added between registering and removing the listener may change the sequence expected at the end.
TEST_F(InstallTest, InstallsTheBundleOfAnAppendedArchive)
{
    std::vector<BundleEvent::Type> events;
    auto token =
        context.AddBundleListener([&](BundleEvent const& e) { events.push_back(e.GetType()); });
    auto bundles = context.InstallBundles(bundlePath);
    // ASSERT rather than EXPECT, because the first element is read on the next line.
    ASSERT_EQ(bundles.size(), 1u);
    Bundle b = bundles[0];
    EXPECT_EQ(b.GetSymbolicName(), "fwtest_bundle");
    EXPECT_EQ(b.GetLocation(), bundlePath);
    EXPECT_EQ(b.GetVersion().ToString(), "1.2.3");
    EXPECT_EQ(b.GetState(), Bundle::STATE_INSTALLED);
    // Id 0 belongs to the system bundle, so an installed bundle must have a greater one.
    EXPECT_GT(b.GetBundleId(), 0);
    // The key is asked for in upper case on purpose. The lookup ignores case because of the map
    // type checked on the next line.
    EXPECT_EQ(any_cast<std::string>(b.GetHeaders().at("BUNDLE.VENDOR")), "test");
    EXPECT_EQ(b.GetHeaders().GetType(), AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS);
    // A bundle has a valid context only while it runs; the same check after Start() expects the
    // opposite.
    EXPECT_FALSE(b.GetBundleContext());

    // Same location again: the same bundle.
    auto again = context.InstallBundles(bundlePath);
    ASSERT_EQ(again.size(), 1u);
    // The repeated install must also be silent: the event list at the end holds a single
    // BUNDLE_INSTALLED.
    EXPECT_EQ(again[0], b);

    // An activator-less bundle starts without its library being loaded.
    b.Start();
    EXPECT_EQ(b.GetState(), Bundle::STATE_ACTIVE);
    EXPECT_TRUE(b.GetBundleContext());
    EXPECT_FALSE(IsLoaded(bundlePath));
    b.Stop();
    // Stopping goes back to RESOLVED, not INSTALLED. The unresolved event comes only with the
    // uninstall.
    EXPECT_EQ(b.GetState(), Bundle::STATE_RESOLVED);
    b.Uninstall();
    EXPECT_EQ(b.GetState(), Bundle::STATE_UNINSTALLED);
    EXPECT_TRUE(b) << "a handle stays valid after uninstall";
    EXPECT_THROW(b.Start(), std::logic_error);
    EXPECT_TRUE(context.GetBundles(bundlePath).empty());
    // The listener writes to a local vector by reference, so it is removed before that vector goes
    // out of scope.
    context.RemoveListener(std::move(token));
    // Resolved on the first start, unresolved before the uninstall.
    EXPECT_EQ(events, (std::vector<BundleEvent::Type>{
                          BundleEvent::BUNDLE_INSTALLED, BundleEvent::BUNDLE_RESOLVED,
                          BundleEvent::BUNDLE_STARTING, BundleEvent::BUNDLE_STARTED,
                          BundleEvent::BUNDLE_STOPPING, BundleEvent::BUNDLE_STOPPED,
                          BundleEvent::BUNDLE_UNRESOLVED, BundleEvent::BUNDLE_UNINSTALLED}));
}

// A bundle never started is unresolved too before it is uninstalled; one left by a stopped
// framework is installed, and resolved again by its next start.
TEST_F(InstallTest, ABundleIsResolvedByItsStartAndUnresolvedByItsUninstall)
{
    std::vector<BundleEvent::Type> events;
    // The context is a parameter because the listener has to be registered twice, once for each
    // run of the framework.
    auto listen = [&events](BundleContext c) {
        return c.AddBundleListener([&events](BundleEvent const& e)
                                   { events.push_back(e.GetType()); });
    };
    // Goes with the system context when the framework stops.
    [[maybe_unused]] auto const token = listen(context);
    Bundle never = context.InstallBundles(bundlePath)[0];
    never.Uninstall();
    EXPECT_EQ(events, (std::vector<BundleEvent::Type>{BundleEvent::BUNDLE_INSTALLED,
                                                      BundleEvent::BUNDLE_UNRESOLVED,
                                                      BundleEvent::BUNDLE_UNINSTALLED}));

    Bundle b = context.InstallBundles(bundlePath)[0];
    b.Start();
    framework.Stop();
    framework.WaitForStop(std::chrono::seconds(10));
    // The handle from the first run still answers after the stop, and the state has dropped from
    // ACTIVE to INSTALLED, which is why the next start has to resolve the bundle again.
    EXPECT_EQ(b.GetState(), Bundle::STATE_INSTALLED);
    framework.Start();
    // Drops what the first run recorded, so the comparison below sees only the events of the
    // second start.
    events.clear();
    // The context of the first run ended with the stop, so a new one is fetched from the restarted
    // framework.
    auto again = listen(framework.GetBundleContext());
    b.Start();
    EXPECT_EQ(events, (std::vector<BundleEvent::Type>{BundleEvent::BUNDLE_RESOLVED,
                                                      BundleEvent::BUNDLE_STARTING,
                                                      BundleEvent::BUNDLE_STARTED}));
    b.Stop();
    EXPECT_EQ(b.GetState(), Bundle::STATE_RESOLVED);
    framework.GetBundleContext().RemoveListener(std::move(again));
}

TEST_F(InstallTest, OneBundlePerTopLevelDirectory)
{
    auto bundles = context.InstallBundles(Variant("two_bundles.so"));
    ASSERT_EQ(bundles.size(), 2u);
    std::vector<std::string> names{bundles[0].GetSymbolicName(), bundles[1].GetSymbolicName()};
    // Sorted so that this test depends only on which bundles were found; their order has a test of
    // its own further down.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(bundles[0].GetVersion().ToString(), "0.0.0");
}

// A manifest key given twice keeps its first value, also bundle.version, also in another case
// and in nested objects.
TEST_F(InstallTest, ARepeatedManifestKeyKeepsItsFirstValue)
{
    auto bundles = context.InstallBundles(Variant("duplicate_keys.so"));
    ASSERT_EQ(bundles.size(), 1u);
    Bundle const b = bundles[0];
    EXPECT_EQ(b.GetVersion().ToString(), "1.0.0");
    struct Case
    {
        std::string key;
        // Values are compared as JSON text, so a string keeps its quotes while a number has none,
        // and nested objects must match ToJSON() down to the spaces around the colon.
        std::string json;
    } const cases[] = {
        {"bundle.version", "\"1.0.0\""},
        {"k", "1"},
        {"o", R"({"a" : 1})"},
        {"arr", R"([{"x" : 1}])"},
    };
    for (auto const& c : cases)
    {
        EXPECT_EQ(b.GetHeaders().at(c.key).ToJSON(), c.json) << c.key;
    }
}

TEST_F(InstallTest, FailuresNameTheFileAndTheFault)
{
    struct Case
    {
        std::string location;
        // Each part must occur somewhere in the message, in whatever order. For the directory only
        // the path is required, so the wording of that failure is left open.
        std::vector<std::string> inMessage;
    } const cases[] = {
        {Variant("does_not_exist.so"), {"does_not_exist.so", "does not exist"}},
        {FWTEST_VARIANTS_DIR, {FWTEST_VARIANTS_DIR}},
        {Variant("no_zip.so"), {"Could not init zip archive for bundle at", "no_zip.so"}},
        {Variant("trailing_garbage.so"),
         {"Could not init zip archive for bundle at", "trailing_garbage.so"}},
        {Variant("flat_zip.so"), {"Invalid zip archive layout for bundle at", "flat_zip.so"}},
        {Variant("no_manifest.so"),
         {"bundle.symbolic_name is not defined", "fwtest_bundle", "no_manifest.so"}},
        {Variant("bad_json.so"),
         {"Parsing of manifest.json for bundle fwtest_bundle", "bad_json.so"}},
        {Variant("empty_name.so"), {"bundle.symbolic_name is empty", "empty_name.so"}},
        {Variant("bad_version.so"), {"bundle.version", "is not valid", "bad_version.so"}},
        {Variant("two_one_bad.so"),
         {"bundle.symbolic_name is not defined", "delta", "two_one_bad.so"}},
    };
    auto const before = context.GetBundles().size();
    for (auto const& c : cases)
    {
        try
        {
            context.InstallBundles(c.location);
            // ADD_FAILURE records the failure and lets the loop go on to the remaining files. An
            // exception other than std::runtime_error is not caught and ends the test as failed.
            ADD_FAILURE() << c.location << " installed";
        }
        catch (std::runtime_error const& e)
        {
            for (auto const& part : c.inMessage)
            {
                EXPECT_NE(std::string(e.what()).find(part), std::string::npos)
                    << c.location << ": \"" << e.what() << "\" lacks \"" << part << "\"";
            }
        }
        // Checked after each file, so a leftover is blamed on the file that caused it. A file with
        // one faulty bundle must not leave its other bundles installed.
        EXPECT_EQ(context.GetBundles().size(), before) << c.location << " left bundles behind";
    }
}

TEST_F(InstallTest, SameNameAndVersionFromAnotherLocationIsRejectedWhileTheFirstIsInstalled)
{
    auto const expectRejected = [&](std::string const& location)
    {
        try
        {
            context.InstallBundles(location);
            ADD_FAILURE() << location << " installed twice";
        }
        catch (std::runtime_error const& e)
        {
            EXPECT_NE(
                std::string(e.what()).find("same symbolic name and version is already installed"),
                std::string::npos)
                << e.what();
        }
    };
    // at(0) throws on an empty result, where operator[] would be undefined behaviour.
    auto first = context.InstallBundles(bundlePath).at(0);
    expectRejected(Variant("copy_of_bundle.so"));

    // Once it is gone, the copy installs, and the first location is the one refused.
    first.Uninstall();
    auto copy = context.InstallBundles(Variant("copy_of_bundle.so")).at(0);
    EXPECT_NE(copy.GetBundleId(), first.GetBundleId());
    // Comparing the whole vector also proves that the location yields exactly one bundle.
    EXPECT_EQ(context.GetBundles(Variant("copy_of_bundle.so")), std::vector<Bundle>{copy});
    EXPECT_TRUE(context.GetBundles(bundlePath).empty());
    expectRejected(bundlePath);
    copy.Uninstall();
    auto again = context.InstallBundles(bundlePath).at(0);
    // Coming back to a location used before does not bring back its old id; ids keep growing.
    EXPECT_GT(again.GetBundleId(), copy.GetBundleId());
}

TEST_F(InstallTest, BundlesOfOneFileInstallInTheOrderOfTheirNames)
{
    std::vector<std::string> installed;
    auto token = context.AddBundleListener(
        [&](BundleEvent const& e)
        {
            // Other event types are skipped, so the list holds only the order of installation.
            if (e.GetType() == BundleEvent::BUNDLE_INSTALLED)
            {
                installed.push_back(e.GetBundle().GetSymbolicName());
            }
        });
    auto const bundles = context.InstallBundles(Variant("unsorted_bundles.so"));
    context.RemoveListener(std::move(token));
    // The order is byte-wise: 'B' (0x42) sorts before 'a' (0x61), and "alpha" comes before
    // "alpha_x" because it is a prefix of it. A case-insensitive sort would put "Beta" third.
    std::vector<std::string> const byName{"Beta", "alpha", "alpha_x", "zeta"};
    EXPECT_EQ(installed, byName);
    std::vector<std::string> returned;
    for (auto const& b : bundles)
    {
        returned.push_back(b.GetSymbolicName());
    }
    EXPECT_EQ(returned, byName);
    ASSERT_EQ(bundles.size(), 4u);
    // Ids are handed out in the same order, so the first name has a lower id than the last.
    EXPECT_LT(bundles.front().GetBundleId(), bundles.back().GetBundleId());
}

// The first folder by name has no manifest, and the whole file is refused.
TEST_F(InstallTest, AnArchiveOfManyFoldersWithoutManifestsIsRefusedByTheFirstName)
{
    auto const location = Variant("many_folders.zip");
    try
    {
        context.InstallBundles(location);
        FAIL() << "installed";
    }
    catch (std::runtime_error const& e)
    {
        // The full text is compared, and the location appears in it twice: once for the failed
        // file and once for the faulty bundle.
        EXPECT_EQ(std::string(e.what()),
                  "Failed to install bundle library at " + location +
                      ": bundle.symbolic_name is not defined in the bundle manifest for bundle "
                      "f00000 (location=" +
                      location + ").");
    }
    // The one remaining bundle is the system bundle.
    EXPECT_EQ(context.GetBundles().size(), 1u);
}

// Uses no fixture, because the test has to stop the framework itself and keep a context from
// before the stop.
TEST(InstallWithoutFramework, NeedsAnActiveFramework)
{
    auto framework = FrameworkFactory().NewFramework();
    framework.Start();
    auto ctx = framework.GetBundleContext();
    framework.Stop();
    // Stop() does not wait for the shutdown to finish, so the install is tried only after this
    // wait, which is limited to ten seconds.
    framework.WaitForStop(std::chrono::seconds(10));
    EXPECT_THROW(ctx.InstallBundles(bundlePath), std::runtime_error);
}

} // namespace
