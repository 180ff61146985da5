// BundleVersion: the lenient reading of version strings, the undefined version and ordering, and
// a bundle whose manifest carries such a version.
#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/BundleVersion.h"
#include "cppmicroservices/Framework.h"
#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/FrameworkFactory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace
{
using cppmicroservices::AnyMap;
using cppmicroservices::BundleVersion;

// A std::string converts to a version implicitly, but an existing version cannot be assigned over,
// so the tests make a new object for each value.
static_assert(std::is_convertible_v<std::string, BundleVersion>);
static_assert(!std::is_copy_assignable_v<BundleVersion>);
// The constructor from bool is private: it takes a string literal before std::string does, so
// a version is made from a std::string, and there is no default version.
static_assert(!std::is_constructible_v<BundleVersion, char const*>);
static_assert(!std::is_default_constructible_v<BundleVersion>);

// `expected` is the version's ToString, or the std::invalid_argument message when `throws`.
struct TextCase
{
    std::string input;
    std::string expected;
    // The default lets a row that is to succeed consist of the two strings alone.
    bool throws = false;
};

// Takes a plain function pointer, so that a lambda without captures and the static ParseVersion
// both fit. Either outcome is checked: a version where an exception was due fails in the try
// block, an exception where a version was due fails in the handler. Another exception type is not
// caught and fails the test by itself.
void ExpectConstructed(TextCase const& c, BundleVersion (*make)(std::string const&),
                       char const* how)
{
    try
    {
        BundleVersion const v = make(c.input);
        EXPECT_FALSE(c.throws) << how << " \"" << c.input << "\" gave " << v.ToString();
        EXPECT_EQ(v.ToString(), c.expected) << how << " \"" << c.input << "\"";
    }
    catch (std::invalid_argument const& e)
    {
        EXPECT_TRUE(c.throws) << how << " \"" << c.input << "\" threw " << e.what();
        EXPECT_EQ(std::string(e.what()), c.expected) << how << " \"" << c.input << "\"";
    }
}

TEST(BundleVersionTest, ConstructorReadsLeniently)
{
    // A number goes up to 4294967295, which is 2^32 - 1; one more is refused. Wrapping works
    // modulo 2^32, so -2 becomes 4294967294. The place of a bad piece decides: in "1.x.2" the x
    // reads as 0, since a number follows it, while "1.x" ends on it and is refused. A fifth piece,
    // as in "1.2.3.q.x", is refused as well.
    TextCase const cases[] = {
        {"1.2.3", "1.2.3"},
        {"1", "1.0.0"},
        {"1.2.3.qual-ifier_9", "1.2.3.qual-ifier_9"},
        {"4294967295", "4294967295.0.0"},
        // What follows the digits of a number is ignored; only the last number present must be
        // one (an earlier piece that is none reads as 0).
        {"1.0.0-x", "1.0.0"},
        {"0.0.1_qa0_", "0.0.1"},
        {" 1 ", "1.0.0"},
        {"1.2.", "1.2.0"},
        {"1.2.3.", "1.2.3"},
        {"1..2", "1.0.2"},
        {"1.x.2", "1.0.2"},
        {"x.1", "0.1.0"},
        {"v1.2", "0.2.0"},
        {"", "undefined"},
        {"   ", "invalid format", true},
        {"1.x", "invalid format", true},
        {"1.2.3.q.x", "invalid format", true},
        {"eight.two.twenty._not_ok", "invalid format", true},
        {"4294967296", "invalid format", true},
        {".", "invalid format", true},
        // A leading '-' wraps around.
        {"-1", "4294967295.0.0"},
        {"1.-2.3", "1.4294967294.3"},
        {"1.2.3.a b", "invalid qualifier: a b", true},
        {"1.2.3.a+b", "invalid qualifier: a+b", true},
    };
    for (auto const& c : cases)
    {
        // A constructor has no address to pass, so a lambda wraps it.
        ExpectConstructed(
            c, [](std::string const& s) { return BundleVersion(s); }, "BundleVersion");
    }
}

TEST(BundleVersionTest, ParseVersionTrimsSpacesAndTakesBlankAsEmpty)
{
    // The difference from the constructor shows in the row of spaces, which the constructor
    // refuses and ParseVersion reads as 0.0.0. Just spaces are trimmed: a tab is left in and gives
    // "invalid format".
    TextCase const cases[] = {
        {"", "0.0.0"},
        {"   ", "0.0.0"},
        {"     1     ", "1.0.0"},
        {" 1.2.3.q ", "1.2.3.q"},
        {"1.x", "invalid format", true},
        {"\t", "invalid format", true},
    };
    for (auto const& c : cases)
    {
        ExpectConstructed(c, &BundleVersion::ParseVersion, "ParseVersion");
    }
    // A blank text gives a defined 0.0.0, whose accessors and Compare work, and not the undefined
    // version.
    EXPECT_FALSE(BundleVersion::ParseVersion("").IsUndefined());
}

TEST(BundleVersionTest, NumericConstructorsAndAccessors)
{
    BundleVersion const v(1, 2, 3, "q_1-x");
    EXPECT_EQ(v.GetMajor(), 1u);
    EXPECT_EQ(v.GetMinor(), 2u);
    EXPECT_EQ(v.GetMicro(), 3u);
    EXPECT_EQ(v.GetQualifier(), "q_1-x");
    EXPECT_FALSE(v.IsUndefined());
    EXPECT_EQ(BundleVersion(4, 5, 6).ToString(), "4.5.6");
    EXPECT_EQ(BundleVersion(4, 5, 6, "").ToString(), "4.5.6");
    EXPECT_EQ(BundleVersion::EmptyVersion().ToString(), "0.0.0");
    std::ostringstream streamed;
    streamed << v;
    EXPECT_EQ(streamed.str(), "1.2.3.q_1-x");
    try
    {
        // The constructor from numbers checks the qualifier too, with the same message as the one
        // from text. A dot is not allowed in a qualifier.
        BundleVersion const accepted(1, 2, 3, "no.dots");
        FAIL() << "accepted " << accepted;
    }
    catch (std::invalid_argument const& e)
    {
        EXPECT_STREQ(e.what(), "invalid qualifier: no.dots");
    }
}

TEST(BundleVersionTest, CompareGivesTheQualifiersCompareValue)
{
    // Numbers that differ give just -1 or 1, however far apart: 2 against 10 is -1. Qualifiers
    // that differ give the size of the difference: 'B' is 66 and 'a' is 97, hence -31, and "abc"
    // is two characters longer than "a", hence 2. The numbers are compared as numbers, so 1.2.0
    // comes before 1.10.0, which a comparison of the texts would turn round.
    struct Case
    {
        std::string a;
        std::string b;
        int expected;
    } const cases[] = {
        {"1.0.0", "1.0.0.a", -1},  {"1.0.0.B", "1.0.0.a", -31}, {"1.0.0.a", "1.0.0.c", -2},
        {"1.0.0.c", "1.0.0.a", 2}, {"1.0.0.abc", "1.0.0.a", 2}, {"1.2.0", "1.10.0", -1},
        {"1.10.0", "1.2.0", 1},    {"2.0.0", "10.0.0", -1},     {"1.0.9", "1.0.10", -1},
        {"1.2.3.q", "1.2.3.q", 0},
    };
    for (auto const& c : cases)
    {
        BundleVersion const a(c.a);
        BundleVersion const b(c.b);
        EXPECT_EQ(a.Compare(b), c.expected) << c.a << " vs " << c.b;
        // For defined versions == must agree with a Compare of 0; the undefined version has rules
        // of its own, tested below.
        EXPECT_EQ(a == b, c.expected == 0) << c.a << " vs " << c.b;
    }
    EXPECT_EQ(BundleVersion(1, 2, 3, "q").Compare(BundleVersion(std::string("1.2.3.q"))), 0);
}

TEST(BundleVersionTest, UndefinedVersion)
{
    BundleVersion const undefined(std::string(""));
    BundleVersion const other = BundleVersion::UndefinedVersion();
    BundleVersion const defined(1, 0, 0);
    EXPECT_TRUE(undefined.IsUndefined());
    EXPECT_EQ(undefined.ToString(), "undefined");

    // Compares the message as well as the type, because std::logic_error is also the base of the
    // std::invalid_argument that a malformed version throws.
    auto expectLogicError = [](auto call, char const* message, char const* what)
    {
        try
        {
            call();
            ADD_FAILURE() << what << " did not throw";
        }
        catch (std::logic_error const& e)
        {
            EXPECT_STREQ(e.what(), message) << what;
        }
    };
    char const* const undefinedText = "Version undefined";
    expectLogicError([&] { (void)undefined.GetMajor(); }, undefinedText, "GetMajor");
    expectLogicError([&] { (void)undefined.GetMinor(); }, undefinedText, "GetMinor");
    expectLogicError([&] { (void)undefined.GetMicro(); }, undefinedText, "GetMicro");
    expectLogicError([&] { (void)undefined.GetQualifier(); }, undefinedText, "GetQualifier");
    // The operator throws with the accessors' message, not with that of Compare.
    expectLogicError([&] { (void)(undefined == defined); }, undefinedText, "undefined == defined");
    char const* const compareText = "Cannot compare undefined version";
    expectLogicError([&] { (void)undefined.Compare(defined); }, compareText, "Compare");
    expectLogicError([&] { (void)defined.Compare(undefined); }, compareText, "Compare");
    // Two undefined versions cannot be ordered either, although == below finds them equal.
    expectLogicError([&] { (void)undefined.Compare(other); }, compareText, "Compare");

    EXPECT_TRUE(undefined == other);
    EXPECT_TRUE(undefined == undefined);
    // The left side decides: a defined version may be asked whether it equals an undefined one and
    // says no, while the same question the other way round throws, as checked above. Code that may
    // meet an undefined version has to ask IsUndefined first or keep the defined one on the left.
    EXPECT_FALSE(defined == undefined);
    // An object compared with itself gives 0 even when undefined; it is with another undefined
    // object that Compare throws.
    EXPECT_EQ(undefined.Compare(undefined), 0);
}

// Installs, into a framework of its own, a bundle whose manifest has the given bundle.version;
// returns the bundle's version as text, or what InstallBundles threw.
std::string InstalledVersion(std::string const& version)
{
    // A new framework for each call, so the same file and the same name can be installed again
    // without meeting an earlier installation.
    auto framework = cppmicroservices::FrameworkFactory().NewFramework();
    framework.Start();
    std::string result;
    try
    {
        AnyMap const manifest{{"bundle.symbolic_name", std::string("versioned")},
                              {"bundle.version", version}};
        // The manifest goes in with the call, keyed by the symbolic name, so one bundle file can
        // serve for many versions.
        auto const bundles = framework.GetBundleContext().InstallBundles(
            FWTEST_BUNDLE_PATH, AnyMap{{"versioned", manifest}});
        // The size is looked at before the element is taken; another count becomes part of the
        // result, where the caller's comparison shows it.
        result = bundles.size() == 1 ? bundles[0].GetVersion().ToString()
                                     : "bundles installed: " + std::to_string(bundles.size());
    }
    catch (std::runtime_error const& e)
    {
        // A refused version reaches the caller of InstallBundles as a std::runtime_error. The
        // std::invalid_argument of BundleVersion is a std::logic_error and would pass this handler
        // by.
        result = e.what();
    }
    framework.Stop();
    // Stop only sets the shutdown going; the wait, of ten seconds at most, lets it finish before
    // the framework object is destroyed.
    framework.WaitForStop(std::chrono::seconds(10));
    return result;
}

TEST(BundleVersionTest, ManifestVersionIsReadTheSameWay)
{
    struct Case
    {
        std::string version;
        std::string expected;
    } const cases[] = {
        {"1.2.3.rc1", "1.2.3.rc1"},
        {"1.0.0-x", "1.0.0"},
        {"0.0.1_qa0_", "0.0.1"},
        {" 1 ", "1.0.0"},
    };
    for (auto const& c : cases)
    {
        EXPECT_EQ(InstalledVersion(c.version), c.expected) << c.version;
    }
    // "" is the constructor's undefined version.
    EXPECT_EQ(InstalledVersion(""), "undefined");
    // Two parts of the message are looked for, the manifest key and the reason, so the wording
    // around them may change.
    std::string const refused = InstalledVersion("1.x");
    EXPECT_NE(refused.find("bundle.version"), std::string::npos) << refused;
    EXPECT_NE(refused.find("invalid format"), std::string::npos) << refused;
}

// A bundle with an undefined version does not trip the check for an already installed name and
// version: only another undefined version is the same.
TEST(BundleVersionTest, UndefinedManifestVersionIsComparedSafely)
{
    auto framework = cppmicroservices::FrameworkFactory().NewFramework();
    framework.Start();
    auto context = framework.GetBundleContext();
    // All three installs go into the one framework under the same name but from different files,
    // so the version alone decides whether a bundle counts as already installed.
    auto install = [&](std::string const& location, std::string const& version)
    {
        AnyMap const manifest{{"bundle.symbolic_name", std::string("versioned")},
                              {"bundle.version", version}};
        return context.InstallBundles(location, AnyMap{{"versioned", manifest}});
    };
    std::string const copy = std::string(FWTEST_VARIANTS_DIR) + "/copy_of_bundle.so";
    std::string const third = std::string(FWTEST_VARIANTS_DIR) + "/two_bundles.so";
    ASSERT_EQ(install(FWTEST_BUNDLE_PATH, "").size(), 1u);
    // This install meets the undefined version already there. Compare would throw a
    // std::logic_error for that pair, so the check has to get by without it.
    EXPECT_EQ(install(copy, "1.0.0").size(), 1u);
    EXPECT_THROW(install(third, ""), std::runtime_error);
    framework.Stop();
    framework.WaitForStop(std::chrono::seconds(10));
}

} // namespace
