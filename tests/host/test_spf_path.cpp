/*
 * Exercises the setup objects that a NexaCommon hands out, and the UTF-16 path type and pathname
 * join, by their results and by the calls and object lifetimes they leave in the journal. A test
 * scripts the answers through Scenario, acts, and then reads return values or Journal entries.
 * Scenario and Journal are shared static state, and several tests compare the whole journal
 * without clearing it first, so they depend on starting with an empty one. Inner blocks end object
 * lifetimes before the journal is read, which makes declaration order part of what is tested.
 */
#include "HostTestSupport.h"

#include "fl/filesystem/basic_path.h"
#include "nexa/rcf/common/NexaCommon.h"

#include <stdexcept>

namespace hosttest
{
namespace
{

using agent::spf::frameworksetup::SPFConfiguration;
using agent::spf::frameworksetup::SPFConfigurationBuilder;
using agent::spf::frameworksetup::SPFServicePublisherConfiguration;
using hoststub::Entry;
using hoststub::Journal;
using hoststub::Scenario;
using nexa::rcf::common::NexaCommon;

using SetupTest = ScenarioTest;

// The order in which run holds and releases them: the builder, the configuration moved into the
// library, the records; the NexaCommon goes first. None of them depends on it.
TEST_F(SetupTest, SetupObjectsOutliveTheirNexaCommon)
{
    Scenario::setRecords({"first", "second"});
    // Only "second" is scripted to fail its wait; "first" keeps the default answer, so the two
    // waits below must differ by publisher name.
    Scenario::setWaitForAllServices("second", false);
    auto common = std::make_unique<NexaCommon>(cppmicroservices::BundleContext{});
    common->configureRealmID("alpha", nullptr);
    {
        SPFConfigurationBuilder builder = common->getSPFConfigurationBuilder({}, "");
        SPFConfiguration configuration = builder.build();
        // A vector of its own, so the records stay valid after the configuration is moved away
        // below.
        const std::vector<SPFServicePublisherConfiguration> records =
            configuration.getServicePublisherConfigurations();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].publisherName, "first");
        EXPECT_EQ(records[0].realmName, "alpha");
        EXPECT_EQ(records[1].publisherName, "second");
        EXPECT_TRUE(configuration.waitForAllServices(60000ms, records[0].publisherName));
        EXPECT_FALSE(configuration.waitForAllServices(60000ms, records[1].publisherName));
        // The move comes after the last use of the configuration, because a moved-from one throws
        // std::logic_error.
        common->setSPFConfiguration(std::move(configuration));
        EXPECT_EQ(Scenario::takenOverPublishers(), (std::vector<std::string>{"first", "second"}));

        // Cleared here so that the journal holds nothing but the releases, starting with the
        // NexaCommon's.
        Journal::clear();
        common.reset();
    }
    // Locals go in reverse order of declaration: records, configuration, builder. Swapping the
    // declarations in the block above would change this list. The moved-from configuration still
    // journals its end, with "moved-from" as its argument.
    const std::vector<Entry> expected{
        {HostCall::NexaCommonDestructor, {}},
        {HostCall::RecordDestructor, {"first"}},
        {HostCall::RecordDestructor, {"second"}},
        {HostCall::ConfigurationDestructor, {"moved-from"}},
        {HostCall::BuilderDestructor, {}},
    };
    EXPECT_EQ(Journal::entries(), expected);
    // What the library took over is untouched by the moved-from configuration going.
    EXPECT_EQ(Scenario::takenOverPublishers(), (std::vector<std::string>{"first", "second"}));
}

TEST_F(SetupTest, BuilderAndConfigurationWorkAfterTheirNexaCommonIsGone)
{
    Scenario::setRecords({"only"});
    auto common = std::make_unique<NexaCommon>(cppmicroservices::BundleContext{});
    SPFConfigurationBuilder builder = common->getSPFConfigurationBuilder({}, "");
    // Destroyed before build() is called, so the builder has to work from what it holds itself.
    common.reset();
    SPFConfiguration configuration = builder.build();
    EXPECT_EQ(configuration.getServicePublisherConfigurations().at(0).publisherName, "only");
    EXPECT_TRUE(configuration.waitForAllServices(1ms, "only"));
    // The timeout is journaled as a bare count of milliseconds, 1ms as "1", followed by the
    // publisher name.
    EXPECT_EQ(entriesNamed(HostCall::WaitForAllServices).at(0).args,
              (std::vector<std::string>{"1", "only"}));
}

TEST_F(SetupTest, MovedFromConfigurationRefusesUse)
{
    auto common = std::make_unique<NexaCommon>(cppmicroservices::BundleContext{});
    SPFConfigurationBuilder builder = common->getSPFConfigurationBuilder({}, "");
    SPFConfiguration configuration = builder.build();
    SPFConfiguration other(std::move(configuration));
    EXPECT_THROW(configuration.getServicePublisherConfigurations(), std::logic_error);
    EXPECT_THROW(configuration.waitForAllServices(1ms, "x"), std::logic_error);
    // The builder is moved only now, since the configuration above had to be built from it while
    // it was still usable.
    SPFConfigurationBuilder otherBuilder(std::move(builder));
    EXPECT_THROW(builder.build(), std::logic_error);
}

TEST_F(SetupTest, RecordCopiesJournalTheirOwnLife)
{
    {
        SPFServicePublisherConfiguration record("pub", "realm", {}, {});
        SPFServicePublisherConfiguration copy(record);
        // A destructor entry carries the name the record has at that moment. Renaming the copy
        // therefore tells the two ends apart, while both constructor entries, written earlier, say
        // "pub".
        copy.publisherName = "copy";
    }
    EXPECT_EQ(Journal::entries(), (std::vector<Entry>{{HostCall::RecordConstructor, {"pub"}},
                                                      {HostCall::RecordConstructor, {"pub"}},
                                                      {HostCall::RecordDestructor, {"copy"}},
                                                      {HostCall::RecordDestructor, {"pub"}}}));
}

// One join: `append` is added to `text` and must give `joined`.
struct JoinCase
{
    const char* name;
    std::u16string text;
    std::u16string append;
    // Handed to the call as it is; the test checks only that it arrives in the journal.
    bool flag;
    std::u16string joined;
};

// Test names carry the case name; gtest shows nothing else of it.
void PrintTo(const JoinCase& c, std::ostream* os)
{
    *os << c.name;
}

class PathJoin : public ScenarioTest, public ::testing::WithParamInterface<JoinCase>
{
};

TEST_P(PathJoin, AppendsOneElementInPlace)
{
    const JoinCase& c = GetParam();
    // A copy, because the join changes its first argument and the case is const.
    std::u16string text = c.text;
    std::u16string& result = fl::filesystem::detail::concatenate_pathname(text, c.append, c.flag);
    // Equal addresses show that the caller's own string is returned, not a new one.
    EXPECT_EQ(&result, &text);
    EXPECT_EQ(text, c.joined);
    const auto entries = entriesNamed(HostCall::ConcatenatePathname);
    // Fatal on a mismatch, so that entries[0] is not read from an empty vector.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].args.at(2), c.flag ? "true" : "false");
}

// A separator goes in only between two non-empty parts when the text does not already end in one:
// "a" and "b" give "a/b", "a/" and "b" also "a/b", "" and "x" just "x", "a" and "" just "a". Case
// names become part of the test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, PathJoin,
                         ::testing::Values(JoinCase{"Absolute", u"/var/lib/vela", u"VELA_Certs",
                                                    true, u"/var/lib/vela/VELA_Certs"},
                                           JoinCase{"Root", u"/", u"x", true, u"/x"},
                                           JoinCase{"TrailingSeparator", u"a/", u"b", false,
                                                    u"a/b"},
                                           JoinCase{"EmptyText", u"", u"x", false, u"x"},
                                           JoinCase{"EmptyName", u"a", u"", false, u"a"},
                                           JoinCase{"Relative", u"a", u"b", false, u"a/b"},
                                           JoinCase{"NonAscii", u"/r\u00e9", u"\U0001F600.pem",
                                                    true, u"/r\u00e9/\U0001F600.pem"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupTest, JoinIsJournaledInUtf8BeforeTheChange)
{
    std::u16string text = u"/r\u00e9";
    fl::filesystem::detail::concatenate_pathname(text, u"\U0001F600", true);
    // The first argument is still the text without the appended element, which shows that the
    // entry is written before the string changes. U+1F600 is a surrogate pair in UTF-16 and must
    // come out as one four-byte UTF-8 sequence.
    const std::vector<Entry> expected{
        {HostCall::ConcatenatePathname, {"/r\xc3\xa9", "\xf0\x9f\x98\x80", "true"}}};
    EXPECT_EQ(Journal::entries(), expected);
}

TEST_F(SetupTest, PathCopiesBothMembersAndJournalsItsLife)
{
    {
        const fl::filesystem::path original(u"/a", true);
        fl::filesystem::path copy(original);
        EXPECT_EQ(copy.text(), u"/a");
        EXPECT_TRUE(copy.flag());
        // Changes the copy alone; its destructor entry then reads "/a/b" while the original's
        // stays "/a".
        copy.text() += u"/b";
        EXPECT_EQ(original.text(), u"/a");
        // An unpaired surrogate cannot be UTF-8: it is journaled as U+FFFD.
        fl::filesystem::path odd(std::u16string(1, char16_t(0xD800)), false);
    }
    // Each path is recorded as it comes with its text then, and as it goes with its text then.
    EXPECT_EQ(Journal::entries(), (std::vector<Entry>{{HostCall::PathConstructor, {"/a"}},
                                                      {HostCall::PathConstructor, {"/a"}},
                                                      {HostCall::PathConstructor, {"\xef\xbf\xbd"}},
                                                      {HostCall::PathDestructor, {"\xef\xbf\xbd"}},
                                                      {HostCall::PathDestructor, {"/a/b"}},
                                                      {HostCall::PathDestructor, {"/a"}}}));
}

TEST_F(SetupTest, UserStorageRootFollowsTheScenario)
{
    auto common = std::make_unique<NexaCommon>(cppmicroservices::BundleContext{});
    {
        const fl::filesystem::path root = common->getFolderLocations().userStorageRoot();
        EXPECT_EQ(root.text(), u"/var/lib/vela");
        EXPECT_TRUE(root.flag());
    }
    // Set after the NexaCommon was made: the next look-up sees it.
    Scenario::setUserStorageRoot(u"relative/root", false);
    // Drops the entries of the first look-up, so the comparison below covers the second one alone.
    Journal::clear();
    {
        const fl::filesystem::path root = common->getFolderLocations().userStorageRoot();
        EXPECT_EQ(root.text(), u"relative/root");
        EXPECT_FALSE(root.flag());
    }
    // One constructor and one destructor entry: a further copy of the path on its way to the
    // caller would journal another pair.
    const std::vector<Entry> expected{{HostCall::GetFolderLocations, {}},
                                      {HostCall::UserStorageRoot, {}},
                                      {HostCall::PathConstructor, {"relative/root"}},
                                      {HostCall::PathDestructor, {"relative/root"}}};
    EXPECT_EQ(Journal::entries(), expected);
}

} // namespace
} // namespace hosttest
