/*
 * Feeds argument lists to nexa::rcf::vela::parseRealmId and checks that it hands back the realm
 * name or lets the expected boost::program_options exception through. outcomeOf folds a returned
 * value and the expected exception types into one Outcome, so a single table of RealmCase rows can
 * cover success and failure alike. The parameterised test compares that Outcome first, and
 * compares the realm text only for rows that expect one.
 */
#include "RealmOption.h"

#include <boost/program_options.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace po = boost::program_options;

namespace
{

enum class Outcome
{
    Realm,         // the realm name is returned
    Missing,       // required_option, at notify
    Twice,         // multiple_occurrences, at store
    NoValue,       // invalid_command_line_syntax: "--realm-id" is the last element
    EmptyAdjacent, // invalid_command_line_syntax: nothing after "="
};

struct RealmCase
{
    const char* name;
    std::vector<std::string> args;
    Outcome outcome;
    // Compared only when outcome is Realm; the other rows leave it empty.
    std::string realm;
};

// The test name carries the case; gtest would otherwise print the struct's bytes.
void PrintTo(const RealmCase& c, std::ostream* out)
{
    *out << c.name;
}

// Writes realm only when the parser returns; after an exception the caller's text is unchanged. An
// exception of any other type passes through and fails the test.
Outcome outcomeOf(const std::vector<std::string>& args, std::string& realm)
{
    try
    {
        realm = nexa::rcf::vela::parseRealmId(args);
        return Outcome::Realm;
    }
    catch (const po::required_option& error)
    {
        EXPECT_EQ(error.get_option_name(), "--realm-id");
        return Outcome::Missing;
    }
    catch (const po::multiple_occurrences&)
    {
        return Outcome::Twice;
    }
    catch (const po::invalid_command_line_syntax& error)
    {
        // One exception type covers both syntax errors, so kind() has to tell them apart.
        if (error.kind() == po::invalid_syntax::missing_parameter)
        {
            return Outcome::NoValue;
        }
        EXPECT_EQ(error.kind(), po::invalid_syntax::empty_adjacent_parameter);
        return Outcome::EmptyAdjacent;
    }
}

class RealmOption : public ::testing::TestWithParam<RealmCase>
{
};

TEST_P(RealmOption, ReadsTheRealmOrRaisesTheLibrarysError)
{
    const RealmCase& c = GetParam();
    // A marker that no row expects, so a failed parse cannot look like an empty realm.
    std::string realm = "<untouched>";
    EXPECT_EQ(outcomeOf(c.args, realm), c.outcome);
    if (c.outcome == Outcome::Realm)
    {
        EXPECT_EQ(realm, c.realm);
    }
}

// UTF-8 bytes with a space inside. The escape \xa9 ends at the g because g is not a hexadecimal
// digit.
const std::string nonAscii = "r\xc3\xa9gion \xe2\x82\xac";

// An empty realm is accepted as an element of its own but not after "=": {"--realm-id", ""}
// returns "", while "--realm-id=" raises. That rule reaches unrelated options too, so "--other="
// fails a list that holds a good realm. Names must match exactly, and a near miss such as
// "--realm" counts as absent.
INSTANTIATE_TEST_SUITE_P(
    Table, RealmOption,
    ::testing::Values(
        RealmCase{"ProgramPathThenOption",
                  {"/usr/bin/servicehost", "--realm-id", "alpha"},
                  Outcome::Realm,
                  "alpha"},
        RealmCase{"AdjacentValue", {"--realm-id=alpha"}, Outcome::Realm, "alpha"},
        RealmCase{"AdjacentKeepsFurtherEquals", {"--realm-id=a=b= c"}, Outcome::Realm, "a=b= c"},
        RealmCase{"AdjacentNonAscii", {"--realm-id=" + nonAscii}, Outcome::Realm, nonAscii},
        RealmCase{"NextNonAscii", {"--realm-id", nonAscii}, Outcome::Realm, nonAscii},
        RealmCase{"NextEmptyElement", {"--realm-id", ""}, Outcome::Realm, ""},
        RealmCase{
            "NextElementLooksLikeAnOption", {"--realm-id", "--other"}, Outcome::Realm, "--other"},
        RealmCase{"OtherOptionsAndStrayElements",
                  {"prog", "--verbose", "stray", "--level=3", "--realm-id", "beta", "--x=y", "z"},
                  Outcome::Realm,
                  "beta"},
        RealmCase{"ShortLookingElementIsDropped", {"-v", "--realm-id=q"}, Outcome::Realm, "q"},
        RealmCase{"EmptyList", {}, Outcome::Missing, ""},
        RealmCase{"OnlyProgram", {"prog"}, Outcome::Missing, ""},
        RealmCase{"OneDash", {"prog", "-realm-id", "alpha"}, Outcome::Missing, ""},
        RealmCase{"Slash", {"prog", "/realm-id", "alpha"}, Outcome::Missing, ""},
        RealmCase{"Capitals", {"prog", "--Realm-Id=alpha"}, Outcome::Missing, ""},
        RealmCase{"Shortened", {"prog", "--realm", "alpha"}, Outcome::Missing, ""},
        RealmCase{"Longer", {"prog", "--realm-idx=alpha"}, Outcome::Missing, ""},
        RealmCase{"AfterDoubleDash", {"prog", "--", "--realm-id=alpha"}, Outcome::Missing, ""},
        RealmCase{"TwiceSameValue", {"--realm-id", "a", "--realm-id", "a"}, Outcome::Twice, ""},
        RealmCase{"TwiceBothForms", {"--realm-id=a", "--realm-id", "b"}, Outcome::Twice, ""},
        RealmCase{"LastElement", {"prog", "--realm-id"}, Outcome::NoValue, ""},
        RealmCase{"EmptyAfterEquals", {"prog", "--realm-id="}, Outcome::EmptyAdjacent, ""},
        RealmCase{"OtherEmptyAfterEquals",
                  {"prog", "--other=", "--realm-id=a"},
                  Outcome::EmptyAdjacent,
                  ""}),
    [](const ::testing::TestParamInfo<RealmCase>& info) { return std::string(info.param.name); });

} // namespace
