#include "cppmicroservices/Any.h"
#include "cppmicroservices/AnyMap.h"

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

using cppmicroservices::Any;
using cppmicroservices::any_cast;
using cppmicroservices::AnyMap;
using cppmicroservices::BadAnyCastException;
using cppmicroservices::ref_any_cast;

namespace
{

TEST(AnyTest, StoresTheExactStaticType)
{
    EXPECT_EQ(Any(1).Type(), typeid(int));
    EXPECT_EQ(Any(1L).Type(), typeid(long));
    EXPECT_EQ(Any(std::string("x")).Type(), typeid(std::string));
    EXPECT_EQ(Any(1.5).Type(), typeid(double));
    EXPECT_EQ(Any().Type(), typeid(void));

    int const lvalue = 7;
    EXPECT_EQ(Any(lvalue).Type(), typeid(int));
}

TEST(AnyTest, CastRequiresAnExactTypeMatch)
{
    Any const one(1);
    EXPECT_EQ(any_cast<int>(one), 1);
    EXPECT_THROW(any_cast<long>(one), BadAnyCastException);
    EXPECT_THROW(any_cast<unsigned int>(one), BadAnyCastException);
    EXPECT_THROW(ref_any_cast<double>(one), BadAnyCastException);
    EXPECT_EQ(any_cast<long>(&one), nullptr);
    Any* null = nullptr;
    EXPECT_EQ(any_cast<int>(null), nullptr);

    // Catchable as the standard base.
    EXPECT_THROW(any_cast<std::string>(one), std::bad_cast);
}

TEST(AnyTest, CastFailureMessageNamesBothTypes)
{
    try
    {
        (void)any_cast<long>(Any(1));
        FAIL() << "no exception";
    }
    catch (BadAnyCastException const& e)
    {
        EXPECT_STREQ(e.what(), "cppmicroservices::BadAnyCastException: any_cast: Failed to convert "
                               "from cppmicroservices::Any type int to target type long");
    }
    try
    {
        (void)ref_any_cast<std::string>(Any());
        FAIL() << "no exception";
    }
    catch (BadAnyCastException const& e)
    {
        std::string const what = e.what();
        EXPECT_NE(what.find("ref_any_cast"), std::string::npos) << what;
        EXPECT_NE(what.find("type void"), std::string::npos) << what;
    }
    EXPECT_NE(std::string(BadAnyCastException().what()).find("any_cast"), std::string::npos);
}

TEST(AnyTest, RefCastGivesAccessToTheHeldValue)
{
    Any a(std::vector<std::string>{"a"});
    ref_any_cast<std::vector<std::string>>(a).push_back("b");
    EXPECT_EQ(any_cast<std::vector<std::string>>(a).size(), 2u);
    *any_cast<std::vector<std::string>>(&a) = {};
    EXPECT_TRUE(ref_any_cast<std::vector<std::string>>(a).empty());
}

TEST(AnyTest, CopyIsDeepAndMoveEmptiesTheSource)
{
    Any original(std::string("value"));
    Any copy(original);
    ref_any_cast<std::string>(copy) = "changed";
    EXPECT_EQ(any_cast<std::string>(original), "value");

    Any moved(std::move(original));
    EXPECT_TRUE(original.Empty()); // NOLINT(bugprone-use-after-move): documented state
    EXPECT_EQ(any_cast<std::string>(moved), "value");

    Any assigned;
    assigned = moved;
    EXPECT_EQ(any_cast<std::string>(assigned), "value");
    assigned = 3;
    EXPECT_EQ(any_cast<int>(assigned), 3);

    Any other(2.0);
    assigned.Swap(other);
    EXPECT_EQ(any_cast<double>(assigned), 2.0);
    EXPECT_EQ(any_cast<int>(other), 3);
    static_assert(std::is_nothrow_move_constructible_v<Any>);
}

TEST(AnyTest, EmptyAnyBehaviour)
{
    Any const empty;
    EXPECT_TRUE(empty.Empty());
    EXPECT_THROW(empty.ToString(), std::logic_error);
    EXPECT_EQ(empty.ToStringNoExcept(), "");
    EXPECT_EQ(empty.ToJSON(), "null");
    EXPECT_THROW(any_cast<int>(empty), BadAnyCastException);
}

TEST(AnyTest, Equality)
{
    std::function<void()> const f = [] {};
    struct Case
    {
        char const* name;
        bool actual;
        bool expected;
    };
    Case const cases[] = {
        {"string == string", Any(std::string("a")) == std::string("a"), true},
        {"string == other string", Any(std::string("a")) == std::string("b"), false},
        {"int == long", Any(1) == 1L, false},
        {"int == int", Any(1) == 1, true},
        {"int != long", Any(1) != 1L, true},
        {"Any(int) == Any(int)", Any(1) == Any(1), true},
        {"Any(int) == Any(long)", Any(1) == Any(1L), false},
        {"Any(int) == Any(other int)", Any(1) == Any(2), false},
        {"no operator== compares unequal", Any(f) == Any(f), false},
        {"empty == value", Any() == Any(1), false},
        {"empty == int", Any() == 1, false},
        {"both empty", Any() == Any(), true},
        {"value == empty", Any(1) == Any(), false},
        {"vector == vector", Any(std::vector<Any>{Any(1)}) == Any(std::vector<Any>{Any(1)}), true},
        {"vector != vector", Any(std::vector<Any>{Any(1)}) == Any(std::vector<Any>{Any(2)}), false},
    };
    for (auto const& c : cases)
    {
        EXPECT_EQ(c.actual, c.expected) << c.name;
    }
}

TEST(AnyTest, ToStringRendering)
{
    struct Case
    {
        Any value;
        std::string expected;
    };
    Case const cases[] = {
        {Any(42), "42"},
        {Any(-7L), "-7"},
        {Any(std::string("plain text")), "plain text"},
        {Any(true), "true"},
        {Any(false), "false"},
        {Any(0.1), "0.1"},
        {Any(1.0 / 3.0), "0.333333333333"},
        {Any(2.5f), "2.5"},
        {Any(std::vector<int>{1, 2, 3}), "[1,2,3]"},
        {Any(std::list<std::string>{"a", "b"}), "[a,b]"},
        {Any(std::set<int>{2, 1}), "[1,2]"},
        {Any(std::vector<Any>{Any(1), Any(std::string("x"))}), "[1,x]"},
        {Any(std::map<std::string, int>{{"a", 1}, {"b", 2}}), "{a : 1, b : 2}"},
        {Any(std::map<std::string, Any>{{"k", Any(true)}}), "{k : true}"},
        {Any(AnyMap(AnyMap::ORDERED_MAP, {{"a", Any(1)}, {"b", Any(std::string("v"))}})),
         "{a : 1, b : v}"},
    };
    for (auto const& c : cases)
    {
        EXPECT_EQ(c.value.ToString(), c.expected) << c.expected;
        EXPECT_EQ(c.value.ToStringNoExcept(), c.expected) << c.expected;
    }
}

TEST(AnyTest, ToJsonRendering)
{
    struct Case
    {
        Any value;
        std::string expected;
    };
    Case const cases[] = {
        {Any(42), "42"},
        {Any(std::string("a\"b\\c\n")), "\"a\\\"b\\\\c\\n\""},
        {Any(std::string("\x01")), "\"\\u0001\""},
        {Any(true), "true"},
        {Any(1.0 / 3.0), "0.333333333333"},
        {Any(std::vector<int>{1, 2}), "[1,2]"},
        {Any(std::vector<int>{}), "[]"},
        {Any(std::vector<std::string>{"x"}), "[\"x\"]"},
        {Any(std::vector<Any>{Any(), Any(1)}), "[null,1]"},
        {Any(std::map<std::string, int>{{"a", 1}}), "{\"a\" : 1}"},
        {Any(AnyMap(AnyMap::ORDERED_MAP, {{"a", Any(1)}, {"b", Any(false)}})),
         "{\"a\" : 1,\"b\" : false}"},
        {Any(AnyMap(AnyMap::ORDERED_MAP)), "{}"},
    };
    for (auto const& c : cases)
    {
        EXPECT_EQ(c.value.ToJSON(), c.expected) << c.expected;
    }
}

TEST(AnyTest, PrettyJsonIndentsByFour)
{
    Any const value(AnyMap(AnyMap::ORDERED_MAP,
                           {{"a", Any(1)}, {"list", Any(std::vector<Any>{Any(1), Any(2)})}}));
    EXPECT_EQ(value.ToJSON(true), "{\n"
                                  "    \"a\" : 1,\n"
                                  "    \"list\" : [\n"
                                  "        1,\n"
                                  "        2\n"
                                  "    ]\n"
                                  "}");
}

TEST(AnyTest, NestedEmptyValueIsReportedNotCrashed)
{
    Any const nested(std::vector<Any>{Any()});
    EXPECT_THROW(nested.ToString(), std::logic_error);
    EXPECT_EQ(nested.ToStringNoExcept(), "");
    EXPECT_EQ(nested.ToJSON(), "[null]");
}

} // namespace
