// Configurations a bundle ships in its manifest's "cm" section: created when it has started,
// removed when it stops if nobody changed them, and what makes a section or an entry count.
#include "CmTestSupport.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>

namespace
{
using namespace cmtest;
using cppmicroservices::Bundle;

// Installs bundles whose manifest carries a "cm" section and checks which configurations exist,
// and which calls follow, as they start and stop. Entry and Section build the header,
// InstallWithCm turns it into a bundle, and ListedPids and Taken give the two views that are
// compared. The listing is right as soon as a start or stop returns, but the calls come later from
// the admin's thread, so Taken flushes first. A configuration's change count shows whether the
// bundle or somebody else touched it last, which decides if it goes at the stop.
AnyMap Entry(std::string pid, AnyMap properties)
{
    return AnyMap{{"pid", std::move(pid)}, {"properties", std::move(properties)}};
}

// Takes the version as an Any so that the cases can also pass text or a floating number, which
// must make the section not count.
AnyMap Section(Any version, std::vector<Any> configurations)
{
    return AnyMap{{"version", std::move(version)}, {"configurations", std::move(configurations)}};
}

class ManifestTest : public CmFixture
{
protected:
    void TearDown() override
    {
        // The fixture goes first, so the files that bundles were installed from are still there
        // while it is torn down.
        CmFixture::TearDown();
        for (auto const& file : files)
        {
            std::remove(file.c_str());
        }
    }

    // A bundle with the given "cm" header, installed from an empty file with its manifest given
    // to InstallBundles, so that no archive is needed; it has no activator.
    Bundle InstallWithCm(std::string const& name, Any cm)
    {
        // The process id keeps test programs running side by side apart, and the name keeps
        // bundles of one process apart, so a name may be used once per test.
        auto location = ::testing::TempDir() + "cmtest_" + std::to_string(getpid()) + "_" + name;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the installation opens it.
        std::ofstream(location).put('\n');
        files.push_back(location);
        AnyMap manifest{{"bundle.symbolic_name", name}, {"cm", std::move(cm)}};
        auto bundles = context.InstallBundles(location, AnyMap{{name, manifest}});
        EXPECT_EQ(bundles.size(), 1u);
        // Throws if nothing was installed, so the test ends here instead of going on with a bundle
        // that does not exist.
        return bundles.at(0);
    }

    std::set<std::string> ListedPids()
    {
        std::set<std::string> pids;
        for (auto const& config : admin->ListConfigurations())
        {
            // Flush works through a configuration of its own, which would otherwise turn up in the
            // listing.
            if (config->GetPid() != flushPid)
            {
                pids.insert(config->GetPid());
            }
        }
        return pids;
    }

    // The calls since the last look, with those of different services in name order.
    std::vector<Call> Taken()
    {
        Flush();
        auto calls = journal.Take();
        std::stable_sort(calls.begin(), calls.end(),
                         [](Call const& a, Call const& b) { return a.who < b.who; });
        return calls;
    }

    std::vector<std::string> files;
};

TEST_F(ManifestTest, ABundlesConfigurationsComeWithItsStartAndGoWithItsStop)
{
    auto service = std::make_shared<RecordingManagedService>(journal, "ms mp");
    auto factory = std::make_shared<RecordingFactory>(journal, "factory fac");
    auto r1 = Register<ManagedService>(service, PidProperty("mp"));
    auto r2 = Register<ManagedServiceFactory>(factory, PidProperty("fac"));
    // The third entry has a pid but no properties and is skipped without spoiling the other two.
    auto bundle = InstallWithCm(
        "cm_shipping", Section(1, {Entry("mp", AnyMap{{"k", std::string("v")}}),
                                   Entry("fac~m", AnyMap{}), AnyMap{{"pid", std::string("nop")}}}));
    AnyMap const shipped{{"k", std::string("v")}};
    // Throws when the pid is not listed, so a missing configuration fails the test instead of
    // reading past the end.
    auto countOf = [&](std::string const& pid)
    { return admin->ListConfigurations("(pid=" + pid + ")").at(0)->GetChangeCount(); };

    struct Step
    {
        char const* what;
        std::function<void()> act;
        std::set<std::string> listed;
        std::vector<Call> calls;
    } const steps[] = {
        {"the bundle starts",
         [&]
         {
             bundle.Start();
             EXPECT_EQ(countOf("mp"), 1u);
             EXPECT_EQ(countOf("fac~m"), 1u) << "1 even with no properties";
             EXPECT_EQ(admin->ListConfigurations("(pid=mp)").at(0)->GetProperties(), shipped);
         },
         {"mp", "fac~m"},
         {{"factory fac", "Updated", "fac~m", EmptyMap()}, {"ms mp", "Updated", "", shipped}}},
        {"the bundle stops",
         [&] { bundle.Stop(); },
         {},
         {{"factory fac", "Removed", "fac~m"}, {"ms mp", "Updated", "", EmptyMap()}}},
        {"it starts again, mp is updated, it stops",
         [&]
         {
             bundle.Start();
             // Each call gives what is stored when it is made: the start's first.
             Flush();
             // Raises the count of mp from 1 to 2, so it is no longer as the bundle left it. The
             // stop then removes fac~m but keeps mp with k at 2.
             ASSERT_TRUE(Ready(admin->GetConfiguration("mp")->Update(AnyMap{{"k", 2}})));
             bundle.Stop();
         },
         {"mp"},
         {{"factory fac", "Updated", "fac~m", EmptyMap()},
          {"factory fac", "Removed", "fac~m"},
          {"ms mp", "Updated", "", shipped},
          {"ms mp", "Updated", "", AnyMap{{"k", 2}}}}},
        {"it starts with mp there, different: mp is replaced",
         [&]
         {
             bundle.Start();
             // One for the earlier start, one for the update in between, and one for this
             // replacement give 3. The object was kept and updated, not removed and made anew.
             EXPECT_EQ(countOf("mp"), 3u);
         },
         {"mp", "fac~m"},
         {{"factory fac", "Updated", "fac~m", EmptyMap()}, {"ms mp", "Updated", "", shipped}}},
        {"it stops: the replaced mp goes too",
         [&] { bundle.Stop(); },
         {},
         {{"factory fac", "Removed", "fac~m"}, {"ms mp", "Updated", "", EmptyMap()}}},
        {"mp is there, equal, when it starts and stops: mp is left alone",
         [&]
         {
             // The former mp was removed, so this update gives a new object the count 1. The start
             // finds equal properties and leaves both count and ownership alone, so the stop does
             // not remove it and the service hears of it once.
             ASSERT_TRUE(Ready(admin->GetConfiguration("mp")->Update(shipped)));
             bundle.Start();
             EXPECT_EQ(countOf("mp"), 1u);
             Flush();
             bundle.Stop();
         },
         {"mp"},
         {{"factory fac", "Updated", "fac~m", EmptyMap()},
          {"factory fac", "Removed", "fac~m"},
          {"ms mp", "Updated", "", shipped}}},
    };
    for (auto const& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(ListedPids(), step.listed);
        EXPECT_EQ(Taken(), step.calls);
    }
}

TEST_F(ManifestTest, ASectionCountsOnlyAsVersionOneWithAnArrayOfObjects)
{
    struct Case
    {
        char const* what;
        Any cm;
        std::set<std::string> created;
    } const cases[] = {
        {"version 1", Section(1, {Entry("ok", AnyMap{})}), {"ok"}},
        {"version 2", Section(2, {Entry("ok", AnyMap{})}), {}},
        {"version as text", Section(std::string("1"), {Entry("ok", AnyMap{})}), {}},
        {"version as a floating number", Section(1.0, {Entry("ok", AnyMap{})}), {}},
        {"no version", AnyMap{{"configurations", std::vector<Any>{Entry("ok", AnyMap{})}}}, {}},
        {"no configurations", AnyMap{{"version", 1}}, {}},
        {"configurations not an array",
         AnyMap{{"version", 1}, {"configurations", Entry("ok", {})}},
         {}},
        {"one configuration not an object", Section(1, {Entry("ok", AnyMap{}), 5}), {}},
        {"a section that is no object", std::string("cm"), {}},
        {"entries without a string pid or an object properties are skipped",
         Section(1, {AnyMap{{"pid", 7}, {"properties", AnyMap{}}},
                     AnyMap{{"pid", std::string("no.properties")}},
                     AnyMap{{"pid", std::string("text.properties")},
                            {"properties", std::string("k=v")}},
                     AnyMap{{"properties", AnyMap{}}}, Entry("ok", AnyMap{{"n", 1}})}),
         {"ok"}},
    };
    // Numbers the bundles, which gives each case its own symbolic name and its own file.
    int n = 0;
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto bundle = InstallWithCm("cm_case" + std::to_string(++n), c.cm);
        bundle.Start();
        EXPECT_EQ(ListedPids(), c.created);
        bundle.Stop();
        // Checked for the rejected sections as well, and it ensures that the next case starts from
        // an empty listing.
        EXPECT_EQ(ListedPids(), (std::set<std::string>{}));
        bundle.Uninstall();
    }
}

TEST_F(ManifestTest, BundlesAlreadyActiveWhenTheAdminStartsAreRead)
{
    // Released before the stop, since a pointer still held here would keep the old admin alive.
    admin.reset();
    cmBundle.Stop();
    auto bundle = InstallWithCm("cm_early", Section(1, {Entry("early", AnyMap{{"k", 1}})}));
    bundle.Start();
    // Registered while no admin runs, so that it is already there when the new one reads the
    // active bundle.
    auto listener = std::make_shared<RecordingListener>(journal, "listener");
    auto reg = Register<ConfigurationListener>(listener, {});
    StartAdmin();
    EXPECT_EQ(ListedPids(), (std::set<std::string>{"early"}));
    // Exactly one event: the section is not applied a second time although the bundle was active
    // before the admin.
    EXPECT_EQ(Taken(), (std::vector<Call>{{"listener", "CM_UPDATED", "early"}}));
    bundle.Stop();
    EXPECT_EQ(ListedPids(), (std::set<std::string>{}));
    EXPECT_EQ(Taken(), (std::vector<Call>{{"listener", "CM_DELETED", "early"}}));
}

} // namespace
