// LDAP filters through the public API: parsing and its errors, the canonical text, key lookup and
// the case-variant check, and how each property type compares with the filter's text.
#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/Framework.h"
#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/FrameworkFactory.h"
#include "cppmicroservices/LDAPFilter.h"
#include "cppmicroservices/ServiceProperties.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

using cppmicroservices::Any;
using cppmicroservices::AnyMap;
using cppmicroservices::LDAPFilter;

namespace
{

// Each row is parsed, printed, streamed and parsed again, so the canonical text must be both
// stable and equal in meaning to the input.
TEST(LDAPFilterTest, ParsesToCanonicalText)
{
    struct Case
    {
        std::string filter;
        // Only parentheses, stars and backslashes are written with a backslash. One before an
        // ordinary character is lost: "(a=\q)" becomes "(a=q)". Blanks are trimmed at the ends of
        // a name but not inside it, so "a b" stays a name.
        std::string canonical;
    } const cases[] = {
        {"(mode=vela)", "(mode=vela)"},
        // Balanced parentheses belong to the value and are escaped in the canonical text.
        {"(prop=foo(bar))", "(prop=foo\\(bar\\))"},
        {"(prop=(foo)(bar))", "(prop=\\(foo\\)\\(bar\\))"},
        {"(&(one=two(2))(three=four(4)))", "(&(one=two\\(2\\))(three=four\\(4\\)))"},
        // The name is trimmed, the value kept as it stands.
        {"(cn = Babs Jensen)", "(cn= Babs Jensen)"},
        {" ( mode =vela) ", "(mode=vela)"},
        {"(a b=c )", "(a b=c )"},
        {"(& (a=1) (b=*) )", "(&(a=1)(b=*))"},
        {"( | (a=1)(b=2))", "(|(a=1)(b=2))"},
        {"(! (a~=x))", "(!(a~=x))"},
        {"(a>=1)", "(a>=1)"},
        {"(a<=1)", "(a<=1)"},
        {"(a=)", "(a=)"},
        // Wildcards stay stars; escaped characters get their backslash back.
        {"(a=x*y*)", "(a=x*y*)"},
        {"(a~=x*)", "(a~=x*)"},
        {"(a=\\(\\)\\*\\\\)", "(a=\\(\\)\\*\\\\)"},
        {"(a=\\q)", "(a=q)"},
    };
    for (auto const& c : cases)
    {
        LDAPFilter const filter(c.filter);
        EXPECT_TRUE(static_cast<bool>(filter)) << c.filter;
        EXPECT_EQ(filter.ToString(), c.canonical) << c.filter;
        std::ostringstream streamed;
        streamed << filter;
        EXPECT_EQ(streamed.str(), c.canonical) << c.filter;
        // The canonical text must parse back to an equal filter, which fails if an escape is
        // missing from the output.
        EXPECT_EQ(LDAPFilter(filter.ToString()), filter) << c.filter;
    }
    EXPECT_EQ(LDAPFilter("(a=1)"), LDAPFilter(" (a=1)"));
    EXPECT_FALSE(LDAPFilter("(a=1)") == LDAPFilter("(a=2)"));
    // The first filter has a wildcard and the second a literal star, so equality must take the
    // escape into account.
    EXPECT_FALSE(LDAPFilter("(a=x*)") == LDAPFilter("(a=x\\*)"));
}

// The messages are compared in full. Each ends with the part of the input not yet consumed, which
// shows where the parser stopped.
TEST(LDAPFilterTest, SyntaxErrorsGiveTheReasonAndTheRest)
{
    struct Case
    {
        std::string filter;
        // In "(prop=foo(bar)" the only ')' closes the inner '(', so the input ends too early. In
        // "(prop=foo)bar)" the first ')' closes the filter and "bar)" is left over. A lone '<' or
        // '~' without '=' is no operator, and the rest starts at that character. Empty input has
        // its own reason, while blanks alone count as an unexpected end.
        std::string message;
    } const cases[] = {
        {"(prop=foo(bar)", "Unexpected end of query: "},
        {"(prop=foo)bar)", "Trailing garbage 'bar)': bar)"},
        {"cn=x)", "Malformed query: cn=x)"},
        {"", "Null query: "},
        {"(a)", "Undefined operator: )"},
        {"(mode=vela", "Unexpected end of query: "},
        {"(mode=vela\\", "Unexpected end of query: "},
        {"(", "Unexpected end of query: "},
        {"   ", "Unexpected end of query: "},
        {"(&(mode=vela)", "Unexpected end of query: "},
        {"(a<b)", "Undefined operator: <b)"},
        {"(a~b)", "Undefined operator: ~b)"},
        {"(=x)", "Malformed query: =x)"},
        {"(&)", "Malformed query: )"},
        {"(|x)", "Malformed query: x)"},
        {"(&(a=b)x)", "Malformed query: x)"},
        // A '!' with two operands is refused after its ')'.
        {"(!(a=b)(c=d))", "Malformed query: "},
        {"(!(a=b)(c=d))(x=y)", "Malformed query: (x=y)"},
        {"(!(a=b)x)", "Malformed query: x)"},
        {"(a=b) x", "Trailing garbage ' x':  x"},
        {"(mode=vela)(x=y)", "Trailing garbage '(x=y)': (x=y)"},
    };
    for (auto const& c : cases)
    {
        try
        {
            LDAPFilter const filter(c.filter);
            // Shows how the filter was understood, which helps to find the rule that let it
            // through.
            ADD_FAILURE() << "accepted: \"" << c.filter << "\" as " << filter.ToString();
        }
        catch (std::invalid_argument const& e)
        {
            EXPECT_EQ(std::string(e.what()), c.message) << c.filter;
        }
    }
    // Blanks after the closing parenthesis are not garbage, unlike the " x" in the table.
    EXPECT_NO_THROW(LDAPFilter("(a=b)   "));
}

// One property under `key` and whether the filter matches it.
struct MatchRow
{
    std::string filter;
    std::string key;
    Any value;
    bool expected;
};

// Shared by the tests for the property types. A filter that does not parse throws out of here and
// ends the calling test, so the rows must be valid filters.
void ExpectMatches(std::vector<MatchRow> const& rows)
{
    for (auto const& row : rows)
    {
        // The map holds a single key, so the check for case variants cannot interfere.
        AnyMap const props{{row.key, row.value}};
        // Some rows hold an empty Any, so the failure text uses the conversion that does not
        // throw.
        EXPECT_EQ(LDAPFilter(row.filter).Match(props), row.expected)
            << row.filter << " against " << row.key << "=" << row.value.ToStringNoExcept();
    }
}

// '=' is exact, including case and a leading blank, while '~=' ignores case and all blanks: " B A
// B S   JENSEN " and "Babs Jensen" both reduce to "babsjensen".
TEST(LDAPFilterTest, StringValues)
{
    std::string const babs = "Babs Jensen";
    // Pieces between stars must occur in order without sharing characters, and a pattern with no
    // star at the end must match up to the end. "B*s*s*n" finds one 's' in "Babs" and one in
    // "Jensen"; "B*n*s" fails because the value ends in 'n'. In the ordering rows "5" is above
    // "10" because '5' (0x35) is above '1' (0x31). Bytes count as unsigned: 'a' (0x61) is below
    // 0xc3, which would be negative as a signed char.
    ExpectMatches({
        {"(prop=foo(bar))", "prop", std::string("foo(bar)"), true},
        {"(cn = Babs Jensen)", "cn", babs, false},
        {"(cn=Babs Jensen)", "cn", babs, true},
        {"(s=babs jensen)", "s", babs, false},
        {"(s~= B A B S   JENSEN )", "s", babs, true},
        {"(s=B*s*n)", "s", babs, true},
        {"(s=Babs\\*)", "s", babs, false},
        {"(s=Babs\\*)", "s", std::string("Babs*"), true},
        {"(s=*)", "s", std::string(), true},
        {"(s=)", "s", std::string(), true},
        {"(s=*Jensen)", "s", babs, true},
        {"(s=Babs*)", "s", babs, true},
        {"(s=*bs J*)", "s", babs, true},
        {"(s=B*s*s*n)", "s", babs, true},
        {"(s=B*n*s)", "s", babs, false},
        {"(s=Babs*Jensen*x)", "s", babs, false},
        {"(s=*Babs Jensen Jensen*)", "s", babs, false},
        // Ordering is byte-wise.
        {"(s>=10)", "s", std::string("5"), true},
        {"(s=05)", "s", std::string("5"), false},
        {"(s<=vela)", "s", std::string("vela"), true},
        {"(s<=vel)", "s", std::string("vela"), false},
        {"(s>=vel)", "s", std::string("vela"), true},
        {"(s>=\xc3)", "s", std::string("a"), false},
    });
}

// A char is text, not a number: 'x' has the code 120, yet "(c=120)" does not match. An unsigned
// char with the same code is compared as a number in the integer test.
TEST(LDAPFilterTest, CharValuesCompareAsOneCharacterStrings)
{
    ExpectMatches({
        {"(c=x)", "c", 'x', true},
        {"(c=X)", "c", 'x', false},
        {"(c~=X)", "c", 'x', true},
        {"(c>=a)", "c", 'x', true},
        {"(c<=a)", "c", 'x', false},
        {"(c=x*)", "c", 'x', true},
        {"(c=120)", "c", 'x', false},
    });
}

// One matching element is enough. In a vector of Any each element is compared by its own type, so
// 1 matches as an integer and "one" as a string. Nested vectors are searched as well, and an empty
// element is passed over without ending the search.
TEST(LDAPFilterTest, StringCollectionsMatchByAnyElement)
{
    std::vector<std::string> const classes{"rcf::ApplicationService", "other::Iface"};
    ExpectMatches({
        {"(objectclass=rcf::*)", "objectclass", classes, true},
        {"(objectclass=other::Iface)", "objectclass", classes, true},
        {"(objectclass=nope::*)", "objectclass", classes, false},
        {"(tags=beta gamma)", "tags", std::list<std::string>{"alpha", "beta gamma"}, true},
        {"(tags=gamma)", "tags", std::list<std::string>{"alpha", "beta gamma"}, false},
        {"(mixed=one)", "mixed", std::vector<Any>{1, std::string("one")}, true},
        {"(mixed=1)", "mixed", std::vector<Any>{1, std::string("one")}, true},
        {"(mixed=2)", "mixed", std::vector<Any>{1, std::string("one")}, false},
        {"(mixed=deep)", "mixed", std::vector<Any>{std::vector<Any>{std::string("deep")}}, true},
        {"(mixed=x)", "mixed", std::vector<Any>{Any(), std::string("x")}, true},
        // Other containers match presence only.
        {"(v=1)", "v", std::vector<int>{1, 2}, false},
        {"(v=*)", "v", std::vector<int>{1, 2}, true},
        {"(set=a)", "set", std::set<std::string>{"a"}, false},
        {"(list=a)", "list", std::list<Any>{std::string("a")}, false},
        {"(map=a)", "map", std::map<std::string, Any>{{"map", std::string("a")}}, false},
    });
}

// Leading blanks and a plus sign are accepted and reading stops at the first character that is not
// a decimal digit, so "5abc", "5.0" and "5*" all give 5. "0x5" gives 0, and "abc" has no digits
// and matches nothing.
TEST(LDAPFilterTest, IntegerValuesReadTheFilterLikeStrtol)
{
    // The conversion keeps only the low bits: 4294967301 is 2^32 + 5 and becomes 5 as an int, and
    // 65536 becomes 0 as a short. The greatest unsigned long long is matched by -1 but not by its
    // own decimal text, which does not fit in a long. A signed char matches by presence only.
    ExpectMatches({
        {"(n=5)", "n", 5, true},
        {"(n=05)", "n", 5, true},
        {"(n= 5)", "n", 5, true},
        {"(n=5abc)", "n", 5, true},
        {"(n=5.0)", "n", 5, true},
        {"(n=abc)", "n", 5, false},
        {"(n=0x5)", "n", 5, false},
        {"(n~=5)", "n", 5, true},
        {"(n=+5)", "n", 5, true},
        {"(n=5*)", "n", 5, true},
        {"(n=)", "n", 5, false},
        {"(n>=5)", "n", 5, true},
        {"(n>=6)", "n", 5, false},
        {"(n<=4)", "n", 5, false},
        {"(n=-5)", "n", -5, true},
        {"(n<=-4)", "n", -5, true},
        // The number is read as a long (one that does not fit matches nothing) and converted to
        // the property's type: for an unsigned property -1 is its greatest value, -3 is above 3.
        {"(n=99999999999999999999999)", "n", 5, false},
        {"(n=4294967301)", "n", 5, true},
        {"(n=65536)", "n", static_cast<short>(0), true},
        {"(n=-3)", "n", 3u, false},
        {"(n>=-3)", "n", 3u, false},
        {"(n<=-3)", "n", 3u, true},
        {"(n=12)", "n", 12L, true},
        {"(n=3)", "n", 3UL, true},
        {"(n=-9223372036854775808)", "n", std::numeric_limits<long long>::min(), true},
        {"(n=-9223372036854775809)", "n", std::numeric_limits<long long>::min(), false},
        {"(n=-1)", "n", std::numeric_limits<unsigned long long>::max(), true},
        {"(n=18446744073709551615)", "n", std::numeric_limits<unsigned long long>::max(), false},
        {"(n=7)", "n", static_cast<short>(7), true},
        {"(n=7)", "n", static_cast<unsigned short>(7), true},
        {"(n=120)", "n", static_cast<unsigned char>('x'), true},
        {"(n=120)", "n", static_cast<signed char>('x'), false},
        {"(n=*)", "n", static_cast<signed char>('x'), true},
    });
}

// The number is read up to the first character that does not belong to it, so "2.5kg" gives 2.5.
// Text without a number matches nothing.
TEST(LDAPFilterTest, FloatingValuesCompareWithinEpsilon)
{
    // For a double a difference of 0.0000001 is already too much. The float 0.1f lies about 1.5e-9
    // from the double 0.1 and must still match, so a float needs a wider tolerance than a double.
    // A long double is not compared at all, even when the value is exact.
    ExpectMatches({
        {"(w=2.5)", "w", 2.5, true},
        {"(w~=2.5)", "w", 2.5, true},
        {"(w=0.1)", "w", 0.1, true},
        {"(w=0.1000001)", "w", 0.1, false},
        {"(w>=2)", "w", 2.5, true},
        {"(w<=2)", "w", 2.5, false},
        {"(w=2.5kg)", "w", 2.5, true},
        {"(w=kg)", "w", 2.5, false},
        {"(w=0.1)", "w", 0.1f, true},
        {"(w=2.5)", "w", 2.5L, false},
    });
}

// The filter text must be a prefix of "true" or "false", ignoring case. Empty text is a prefix of
// either word, while "truex" is longer than the word and fails. Ordering operators do not match
// even when the values are equal, and 1 does not stand for true.
TEST(LDAPFilterTest, BoolValuesMatchAPrefixOfTheirWord)
{
    ExpectMatches({
        {"(b=TRUE)", "b", true, true},
        {"(b=t)", "b", true, true},
        {"(b=)", "b", true, true},
        {"(b=1)", "b", true, false},
        {"(b>=true)", "b", true, false},
        {"(b<=true)", "b", true, false},
        {"(b~=tRu)", "b", true, true},
        {"(b=truex)", "b", true, false},
        {"(b=false)", "b", true, false},
        {"(b=False)", "b", false, true},
        {"(b=t)", "b", false, false},
    });
}

// A missing key makes the comparison false, so its negation is true. An empty Any fails even the
// presence test, unlike an empty string, which "(s=*)" accepts.
TEST(LDAPFilterTest, MissingAndEmptyValuesMatchNothing)
{
    ExpectMatches({
        {"(other=x)", "k", std::string("x"), false},
        {"(other=*)", "k", std::string("x"), false},
        {"(!(other=x))", "k", std::string("x"), true},
        {"(k=x)", "k", Any(), false},
        {"(k=*)", "k", Any(), false},
        // Dotted names are keys, not paths.
        {"(a.b=1)", "a", AnyMap{{"b", 1}}, false},
        {"(a.b=1)", "a.b", 1, true},
    });
}

TEST(LDAPFilterTest, Composites)
{
    // The ranking is an int, so ">=5" and ">=6" compare as numbers.
    AnyMap const props{{"mode", std::string("vela")}, {"service.ranking", 5}};
    struct Case
    {
        std::string filter;
        // An '&' with a single operand is allowed, and "(!(missing=*))" is the way to require that
        // a key is absent.
        bool expected;
    } const cases[] = {
        {"(&(mode=vela)(service.ranking>=5))", true},
        {"(&(mode=vela)(service.ranking>=6))", false},
        {"(|(mode=x)(service.ranking=5))", true},
        {"(|(mode=x)(service.ranking=6))", false},
        {"(!(mode=x))", true},
        {"(!(mode=vela))", false},
        {"  (& (mode=vela) (!(missing=*)) )  ", true},
        {"(&(mode=vela))", true},
    };
    for (auto const& c : cases)
    {
        EXPECT_EQ(LDAPFilter(c.filter).Match(props), c.expected) << c.filter;
    }
}

TEST(LDAPFilterTest, KeyCaseIsIgnoredForEveryMapTypeButHonouredByMatchCase)
{
    // The same key, spelled "Cn", is put into each of the three map types, so only the type
    // differs between the passes of the loop.
    AnyMap const ordered(AnyMap::ORDERED_MAP, {{"Cn", std::string("x")}});
    AnyMap const unordered(std::unordered_map<std::string, Any>{{"Cn", std::string("x")}});
    AnyMap const ci{{"Cn", std::string("x")}};
    for (AnyMap const* map : {&ordered, &unordered, &ci})
    {
        // The map type is printed as a number to tell which of the three maps failed.
        EXPECT_TRUE(LDAPFilter("(cn=x)").Match(*map)) << int(map->GetType());
        EXPECT_TRUE(LDAPFilter("(CN=x)").Match(*map)) << int(map->GetType());
        // MatchCase() demands the stored spelling even from the case-insensitive map, whose own
        // lookup would find the key.
        EXPECT_FALSE(LDAPFilter("(cn=x)").MatchCase(*map)) << int(map->GetType());
        EXPECT_TRUE(LDAPFilter("(Cn=x)").MatchCase(*map)) << int(map->GetType());
    }
}

TEST(LDAPFilterTest, CaseVariantKeysAreRefusedAtMatchTime)
{
    AnyMap const unordered(AnyMap::UNORDERED_MAP,
                           {{"hosed", std::string("1")}, {"HOSED", std::string("yum")}});
    AnyMap const ordered(AnyMap::ORDERED_MAP,
                         {{"hosed", std::string("1")}, {"HOSED", std::string("yum")}});
    for (AnyMap const* map : {&unordered, &ordered})
    {
        // The second filter names a key that is not in the map and is refused too, so the whole
        // map is checked and not just the key being asked for.
        for (std::string const filter : {"(hosed=1)", "(other=1)"})
        {
            // Runs both Match() and MatchCase(), since exact spelling does not lift the refusal.
            for (bool exact : {false, true})
            {
                try
                {
                    (void)(exact ? LDAPFilter(filter).MatchCase(*map)
                                 : LDAPFilter(filter).Match(*map));
                    ADD_FAILURE() << filter << " matched without complaint";
                }
                catch (std::runtime_error const& e)
                {
                    // The same key is expected for both map types, although an unordered map has
                    // no defined iteration order.
                    EXPECT_STREQ(e.what(), "Properties contain case variants of the key: HOSED")
                        << filter;
                }
            }
        }
        // A default-constructed filter does not look at the map.
        EXPECT_FALSE(LDAPFilter().Match(*map));
        EXPECT_FALSE(LDAPFilter().MatchCase(*map));
    }
    // A case-insensitive map cannot hold variants: the second spelling is the same key.
    AnyMap const ci{{"hosed", std::string("1")}, {"HOSED", std::string("yum")}};
    // The entry given first is kept, so the value is "1" and not "yum".
    EXPECT_TRUE(LDAPFilter("(HoSeD=1)").Match(ci));
}

TEST(LDAPFilterTest, DefaultFilterIsInvalidAndMatchesNothing)
{
    LDAPFilter const filter;
    EXPECT_FALSE(static_cast<bool>(filter));
    EXPECT_FALSE(filter.Match(AnyMap{{"a", 1}}));
    // With a default filter even an invalid bundle gives false. A parsed filter throws for the
    // same argument, as the last test checks.
    EXPECT_FALSE(filter.Match(cppmicroservices::Bundle()));
    EXPECT_EQ(filter.ToString(), "");
    LDAPFilter copy(filter);
    EXPECT_EQ(copy, filter);
    // Assigning a parsed filter to an empty one makes it usable; the state is not fixed at
    // construction.
    copy = LDAPFilter("(a=1)");
    EXPECT_TRUE(copy.Match(AnyMap{{"a", 1}}));
}

// Serves only as a service interface. The pattern "*Marker" below relies on its name, with the
// star covering any namespace in front of it.
struct Marker
{
    virtual ~Marker() = default;
};

// Service properties and bundle headers are matched ignoring key case.
TEST(LDAPFilterTest, MatchesServicesAndBundles)
{
    auto framework = cppmicroservices::FrameworkFactory().NewFramework();
    framework.Start();
    auto context = framework.GetBundleContext();
    auto registration = context.RegisterService<Marker>(
        std::make_shared<Marker>(),
        cppmicroservices::ServiceProperties{{"Mode", std::string("vela")}});
    auto const reference = registration.GetReference();
    EXPECT_TRUE(LDAPFilter("(mode=vela)").Match(reference));
    EXPECT_TRUE(LDAPFilter("(MODE=vela)").Match(reference));
    // Only the key ignores case; the value of a string property is still compared exactly.
    EXPECT_FALSE(LDAPFilter("(mode=VELA)").Match(reference));
    EXPECT_TRUE(LDAPFilter("(objectclass=*Marker)").Match(reference));

    // A framework is itself a bundle, so its headers can be matched without installing anything.
    EXPECT_TRUE(LDAPFilter("(BUNDLE.SYMBOLIC_NAME=system_bundle)").Match(framework));
    EXPECT_FALSE(LDAPFilter("(bundle.symbolic_name=other)").Match(framework));
    EXPECT_THROW(LDAPFilter("(a=b)").Match(cppmicroservices::Bundle()), std::invalid_argument);

    registration.Unregister();
    framework.Stop();
    // Waits for the shutdown to finish before the framework object goes out of scope, for at most
    // ten seconds.
    framework.WaitForStop(std::chrono::seconds(10));
}

} // namespace
