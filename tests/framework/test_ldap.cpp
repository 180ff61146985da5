#include "cppmicroservices/LDAPFilter.h"

#include "ldap/LDAPFilterAccess.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <unordered_map>
#include <vector>

using cppmicroservices::Any;
using cppmicroservices::AnyMap;
using cppmicroservices::LDAPFilter;

namespace
{

// Service properties as the registry would hold them for the bundle's component.
AnyMap ServiceProperties()
{
    return AnyMap{
        {"mode", std::string("vela")},
        {"objectclass", std::vector<std::string>{"rcf::ApplicationService", "other::Iface"}},
        {"service.id", 12L},
        {"service.ranking", 5},
        {"component.id", 3UL},
        {"weight", 2.5},
        {"enabled", true},
        {"tags", std::list<std::string>{"alpha", "beta gamma"}},
        {"mixed", std::vector<Any>{Any(1), Any(std::string("one"))}},
        {"pid", std::string("abc~instance")},
        {"spaced", std::string("Hello  World")},
        {"emptyvalue", Any()},
        {"paren", std::string("a(b)c*")},
    };
}

struct MatchCase
{
    char const* filter;
    bool expected;
};

TEST(LDAPFilterTest, MatchesServiceProperties)
{
    MatchCase const cases[] = {
        // equality and key case
        {"(mode=vela)", true},
        {"(MODE=vela)", true},
        {"(mode=VELA)", false},
        {"( mode =vela)", true},
        {"(mode=vel)", false},
        // substrings
        {"(objectclass=rcf::*)", true},
        {"(objectclass=*Iface)", true},
        {"(objectclass=rcf::*Service)", true},
        {"(objectclass=*::*)", true},
        {"(objectclass=nope::*)", false},
        {"(pid=abc~*)", true},
        {"(pid=*~*)", true},
        {"(pid=a*b*c)", false},
        {"(pid=ab*bc)", false},
        {"(mode=v*e*l*a)", true},
        {"(mode=*vela*)", true},
        {"(mode=vela*a)", false},
        // presence
        {"(mode=*)", true},
        {"(missing=*)", false},
        {"(emptyvalue=*)", false},
        // typed numbers
        {"(service.id=12)", true},
        {"(service.id= 12 )", true},
        {"(service.id=12x)", false},
        {"(service.id>=12)", true},
        {"(service.id<=11)", false},
        {"(service.ranking>=5)", true},
        {"(service.ranking<=4)", false},
        {"(service.ranking=5.0)", false},
        {"(service.ranking=99999999999)", false},
        {"(component.id=3)", true},
        {"(component.id=-3)", false},
        {"(weight=2.5)", true},
        {"(weight>=2)", true},
        {"(weight<=2)", false},
        // booleans: equality only, case-insensitive
        {"(enabled=true)", true},
        {"(enabled=TRUE)", true},
        {"(enabled=false)", false},
        {"(enabled=yes)", false},
        {"(enabled>=true)", false},
        // approximate
        {"(spaced~=helloworld)", true},
        {"(spaced~=HELLO world)", true},
        {"(spaced=helloworld)", false},
        // string ordering
        {"(mode>=vel)", true},
        {"(mode<=vel)", false},
        {"(mode<=vela)", true},
        // collections: any element
        {"(tags=beta gamma)", true},
        {"(tags=gamma)", false},
        {"(tags=al*)", true},
        {"(mixed=1)", true},
        {"(mixed=one)", true},
        {"(mixed=two)", false},
        // escapes
        {"(paren=a\\(b\\)c\\*)", true},
        {"(paren=a\\(b*)", true},
        // composites
        {"(&(mode=vela)(objectclass=rcf::ApplicationService))", true},
        {"(&(mode=vela)(objectclass=x))", false},
        {"(|(mode=x)(service.ranking=5))", true},
        {"(|(mode=x)(service.ranking=6))", false},
        {"(!(mode=x))", true},
        {"(!(mode=vela))", false},
        {"(!(missing=x))", true},
        {"  (& (mode=vela) (!(missing=*)) )  ", true},
        // missing or valueless properties never match
        {"(missing=x)", false},
        {"(emptyvalue=x)", false},
    };
    AnyMap const props = ServiceProperties();
    for (auto const& c : cases)
    {
        LDAPFilter const filter(c.filter);
        EXPECT_TRUE(static_cast<bool>(filter));
        EXPECT_EQ(filter.Match(props), c.expected) << c.filter;
    }
}

TEST(LDAPFilterTest, KeyCaseIsIgnoredForEveryMapTypeButHonouredByMatchCase)
{
    AnyMap const ordered(AnyMap::ORDERED_MAP, {{"Mode", std::string("vela")}});
    AnyMap const unordered(std::unordered_map<std::string, Any>{{"Mode", std::string("vela")}});
    AnyMap const ci{{"Mode", std::string("vela")}};
    LDAPFilter const lower("(mode=vela)");
    LDAPFilter const exact("(Mode=vela)");
    for (AnyMap const* map : {&ordered, &unordered, &ci})
    {
        EXPECT_TRUE(lower.Match(*map)) << int(map->GetType());
        EXPECT_FALSE(lower.MatchCase(*map)) << int(map->GetType());
        EXPECT_TRUE(exact.MatchCase(*map)) << int(map->GetType());
    }
}

TEST(LDAPFilterTest, InvalidFiltersThrowWithTheRemainder)
{
    struct Case
    {
        char const* filter;
        char const* inMessage;
    };
    Case const cases[] = {
        {"(mode=vela", "missing ')'"},
        {"", "'('"},
        {"mode=vela", "remainder \"mode=vela\""},
        {"(mode=vela))", "remainder \")\""},
        {"(=vela)", "missing attribute name"},
        {"(mode)", "invalid operator"},
        {"(mode<vela)", "invalid operator"},
        {"(mode~vela)", "invalid operator"},
        {"(&)", "needs at least one filter"},
        {"(|)", "needs at least one filter"},
        {"(!(a=b)(c=d))", "exactly one"},
        {"(mode=ve(la)", "unescaped '('"},
        {"(mode=vela\\", "incomplete escape"},
        {"(&(mode=vela)", "missing ')'"},
        {"(", "missing filter expression"},
        {"(mode=vela)(x=y)", "remainder \"(x=y)\""},
    };
    for (auto const& c : cases)
    {
        try
        {
            LDAPFilter const filter(c.filter);
            ADD_FAILURE() << "accepted: " << c.filter;
        }
        catch (std::invalid_argument const& e)
        {
            std::string const what = e.what();
            EXPECT_NE(what.find(c.inMessage), std::string::npos) << c.filter << " -> " << what;
        }
    }
}

TEST(LDAPFilterTest, DeepNestingIsRejectedNotOverflowed)
{
    std::string deep;
    for (int i = 0; i < 100000; ++i)
    {
        deep += "(!";
    }
    EXPECT_THROW(LDAPFilter{deep}, std::invalid_argument);

    std::string ok = "(a=b)";
    for (int i = 0; i < 100; ++i)
    {
        ok = "(!" + ok + ")";
    }
    EXPECT_TRUE(LDAPFilter(ok).Match(AnyMap{{"a", std::string("b")}}));
}

TEST(LDAPFilterTest, ToStringIsCanonicalAndDrivesEquality)
{
    struct Case
    {
        char const* filter;
        char const* canonical;
    };
    Case const cases[] = {
        {"(mode=vela)", "(mode=vela)"},
        {" ( mode =vela) ", "(mode=vela)"},
        {"(& (a=1) (b=*) )", "(&(a=1)(b=*))"},
        {"(!(a~=x))", "(!(a~=x))"},
        {"(a>=1)", "(a>=1)"},
        {"(a<=1)", "(a<=1)"},
        {"(a=x*y*)", "(a=x*y*)"},
        {"(a=\\(\\)\\*\\\\)", "(a=\\(\\)\\*\\\\)"},
    };
    for (auto const& c : cases)
    {
        LDAPFilter const filter(c.filter);
        EXPECT_EQ(filter.ToString(), c.canonical) << c.filter;
        EXPECT_EQ(LDAPFilter(filter.ToString()), filter) << c.filter;
    }
    EXPECT_EQ(LDAPFilter("(a=1)"), LDAPFilter(" (a=1)"));
    EXPECT_FALSE(LDAPFilter("(a=1)") == LDAPFilter("(a=2)"));
}

TEST(LDAPFilterTest, DefaultFilterIsInvalidAndMatchesNothing)
{
    LDAPFilter const filter;
    EXPECT_FALSE(static_cast<bool>(filter));
    EXPECT_FALSE(filter.Match(AnyMap{{"a", 1}}));
    EXPECT_EQ(filter.ToString(), "");
    LDAPFilter copy(filter);
    EXPECT_EQ(copy, filter);
    copy = LDAPFilter("(a=1)");
    EXPECT_TRUE(copy.Match(AnyMap{{"a", 1}}));
}

TEST(LDAPFilterTest, InternalHookUsesTheGivenLookup)
{
    using cppmicroservices::detail::LDAPFilterAccess;
    Any const value(std::string("vela"));
    std::vector<std::string> asked;
    auto lookup = [&](std::string const& key) -> Any const*
    {
        asked.push_back(key);
        return key == "Mode" ? &value : nullptr;
    };
    EXPECT_TRUE(LDAPFilterAccess::MatchProperties(LDAPFilter("(Mode=vela)"), lookup));
    EXPECT_FALSE(LDAPFilterAccess::MatchProperties(LDAPFilter("(mode=vela)"), lookup));
    EXPECT_EQ(asked, (std::vector<std::string>{"Mode", "mode"}));
    asked.clear();
    EXPECT_FALSE(LDAPFilterAccess::MatchProperties(LDAPFilter(), lookup));
    EXPECT_TRUE(asked.empty());
}

} // namespace
