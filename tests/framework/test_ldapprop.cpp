// LDAPProp, the fluent filter builder: the text of each operator and value type, how && and ||
// nest and drop null expressions, the negation that changes its operand, and that the text
// makes the LDAPFilter it says.
#include "cppmicroservices/Any.h"
#include "cppmicroservices/LDAPFilter.h"
#include "cppmicroservices/LDAPProp.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using cppmicroservices::Any;
using cppmicroservices::LDAPFilter;
using cppmicroservices::LDAPProp;
using cppmicroservices::LDAPPropExpr;

// Each row keeps a builder, not its result, so an expression is built inside its own test and an
// exception there fails that case alone. std::function turns what the lambda returns into text by
// implicit conversion to std::string.
struct TextCase
{
    // Used unchanged as the last part of the test's name, so it must be unique and hold only
    // letters, digits and underscores.
    char const* name;
    std::function<std::string()> build;
    char const* text;
};

// GoogleTest finds this by argument-dependent lookup; without it a parameter would be printed as
// raw bytes.
void PrintTo(TextCase const& c, std::ostream* os)
{
    *os << c.name;
}

class LDAPPropText : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(LDAPPropText, IsTheLibrarysText)
{
    EXPECT_EQ(GetParam().build(), GetParam().text);
}

// The parameter is a copy because operator! changes its operand: the caller's expression stays as
// it was, and a temporary can be passed.
LDAPPropExpr Negated(LDAPPropExpr e)
{
    return !e;
}

// Takes the left side by value so that |= has an object to change and a case can be a single
// expression. When the left side is null, the result is the right side alone.
LDAPPropExpr OrAssigned(LDAPPropExpr e, LDAPPropExpr const& right)
{
    return e |= right;
}

// The cases put the null on the right here and on the left in OrAssigned, so each side is seen to
// drop out.
LDAPPropExpr AndAssigned(LDAPPropExpr e, LDAPPropExpr const& right)
{
    return e &= right;
}

INSTANTIATE_TEST_SUITE_P(
    Expressions, LDAPPropText,
    ::testing::Values(
        TextCase{"EqualsText", [] { return LDAPProp("name") == "Ben"; }, "(name=Ben)"},
        TextCase{"EqualsAString", [] { return LDAPProp("name") == std::string("Ben"); },
                 "(name=Ben)"},
        TextCase{"EqualsAnInt", [] { return LDAPProp("count") == 1; }, "(count=1)"},
        TextCase{"EqualsADouble", [] { return LDAPProp("d") == 1e20; }, "(d=1e+20)"},
        TextCase{"EqualsAFloat", [] { return LDAPProp("f") == 2.0f; }, "(f=2)"},
        TextCase{"EqualsAChar", [] { return LDAPProp("c") == 'c'; }, "(c=c)"},
        TextCase{"EqualsTrue", [] { return LDAPProp("b") == true; }, "(b=true)"},
        TextCase{"EqualsFalse", [] { return LDAPProp("b") == false; }, "(b=false)"},
        // An Any is written as its ToString: a bool as 1.
        TextCase{"EqualsAnAny", [] { return LDAPProp("a") == Any(5); }, "(a=5)"},
        TextCase{"EqualsAnAnyBool", [] { return LDAPProp("a") == Any(true); }, "(a=1)"},
        TextCase{"EqualsAnAnyVector",
                 [] {
                     // The list is written without a space after the comma: {1, 2} becomes [1,2].
                     return LDAPProp("a") == Any(std::vector<int>{1, 2});
                 },
                 "(a=[1,2])"},
        TextCase{"EqualsNothing", [] { return LDAPProp("k") == ""; }, "(k=)"},
        TextCase{"NotEqual", [] { return LDAPProp("name") != "Ben"; }, "(!(name=Ben))"},
        TextCase{"NotEqualAnInt", [] { return LDAPProp("count") != 1; }, "(!(count=1))"},
        TextCase{"NotEqualAnAny", [] { return LDAPProp("a") != Any(5); }, "(!(a=5))"},
        TextCase{"AtLeast", [] { return LDAPProp("ge") >= -3; }, "(ge>=-3)"},
        TextCase{"AtLeastAnAny", [] { return LDAPProp("ge") >= Any(2); }, "(ge>=2)"},
        TextCase{"AtMost", [] { return LDAPProp("le") <= "x"; }, "(le<=x)"},
        TextCase{"AtMostAnAny", [] { return LDAPProp("le") <= Any(2); }, "(le<=2)"},
        TextCase{"Approx", [] { return LDAPProp("approx").Approx("hi"); }, "(approx~=hi)"},
        TextCase{"ApproxAnInt", [] { return LDAPProp("approx").Approx(3); }, "(approx~=3)"},
        TextCase{"ApproxAnAny", [] { return LDAPProp("approx").Approx(Any(3)); }, "(approx~=3)"},
        TextCase{"Presence", [] { return LDAPPropExpr(LDAPProp("presence")); }, "(presence=*)"},
        TextCase{"Absence", [] { return !LDAPProp("absence"); }, "(!(absence=*))"},
        // Values are not escaped.
        TextCase{"ValuesAsTheyAre", [] { return LDAPProp("we ird") == "a(b)c*d\\e"; },
                 "(we ird=a(b)c*d\\e)"},
        TextCase{"And", [] { return LDAPProp("name") == "Ben" && !(LDAPProp("count") == 1); },
                 "(&(name=Ben)(!(count=1)))"},
        TextCase{"Or", [] { return LDAPProp("presence") || !LDAPProp("absence"); },
                 "(|(presence=*)(!(absence=*)))"},
        TextCase{"AndChainsNestToTheLeft",
                 [] { return LDAPProp("a") == 1 && LDAPProp("b") == 2 && LDAPProp("c") == 3; },
                 "(&(&(a=1)(b=2))(c=3))"},
        TextCase{"OrChainsNestToTheLeft",
                 [] { return LDAPProp("a") == 1 || LDAPProp("b") == 2 || LDAPProp("c") == 3; },
                 "(|(|(a=1)(b=2))(c=3))"},
        TextCase{"Parentheses",
                 [] { return LDAPProp("a") == 1 && (LDAPProp("b") == 2 || LDAPProp("c") == 3); },
                 "(&(a=1)(|(b=2)(c=3)))"},
        TextCase{"OrAssign",
                 []
                 { return OrAssigned(LDAPProp("key1") == "value1", LDAPProp("key2") == "value2"); },
                 "(|(key1=value1)(key2=value2))"},
        TextCase{
            "AndAssign",
            [] { return AndAssigned(LDAPProp("key1") == "value1", LDAPProp("key2") == "value2"); },
            "(&(key1=value1)(key2=value2))"},
        // A null expression drops out.
        TextCase{"NullOrAssign", [] { return OrAssigned(LDAPPropExpr(), LDAPProp("k") == "v"); },
                 "(k=v)"},
        TextCase{"AndAssignNull", [] { return AndAssigned(LDAPProp("k") == "v", LDAPPropExpr()); },
                 "(k=v)"},
        TextCase{"NullAndNull", [] { return LDAPPropExpr() && LDAPPropExpr(); }, ""},
        TextCase{"NullOrExpression", [] { return LDAPPropExpr() || LDAPProp("k") == "v"; },
                 "(k=v)"},
        TextCase{"NegatedNull", [] { return Negated(LDAPPropExpr()); }, ""},
        TextCase{"Negated", [] { return Negated(LDAPProp("k") == "v"); }, "(!(k=v))"},
        TextCase{"GivenText", [] { return LDAPPropExpr(std::string("(raw=1)")); }, "(raw=1)"}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(LDAPPropTest, NegatingAnExpressionChangesIt)
{
    LDAPPropExpr e(LDAPProp("k") == "v");
    std::string negated = !e;
    EXPECT_EQ(negated, "(!(k=v))");
    // Reading e again shows that ! wrote into it. Code that needs both forms must copy the
    // expression before negating it.
    EXPECT_EQ(std::string(e), "(!(k=v))");
    // Negations do not cancel: e already holds one and the two here add one each, so three stand
    // around (k=v).
    EXPECT_EQ(std::string(!!e), "(!(!(!(k=v))))");
}

TEST(LDAPPropTest, NullIsTheEmptyExpression)
{
    EXPECT_TRUE(LDAPPropExpr().IsNull());
    // Empty text counts as null too, so IsNull cannot tell it from a default expression.
    EXPECT_TRUE(LDAPPropExpr(std::string()).IsNull());
    EXPECT_FALSE(LDAPPropExpr(LDAPProp("k") == "v").IsNull());
}

TEST(LDAPPropTest, TheTextMakesTheFilterItSays)
{
    LDAPFilter filter(LDAPProp("name") == "Ben" && !(LDAPProp("count") == 1));
    EXPECT_EQ(filter.ToString(), "(&(name=Ben)(!(count=1)))");
    // The name matches in both maps, so the count decides: 2 makes (count=1) false and its
    // negation true, while 1 makes the negation false and with it the whole &. The maps hold the
    // count as an int, though the filter was written as text.
    EXPECT_TRUE(filter.Match(cppmicroservices::AnyMap{{"name", std::string("Ben")}, {"count", 2}}));
    EXPECT_FALSE(
        filter.Match(cppmicroservices::AnyMap{{"name", std::string("Ben")}, {"count", 1}}));
}

TEST(LDAPPropTest, RefusesAnEmptyNameAndAnEmptyAny)
{
    // EXPECT_THROW would check the type alone; the try block lets the message be compared as well.
    try
    {
        LDAPProp p("");
        // FAIL also returns from the test, so the check of the empty Any below is not reached when
        // this one fails.
        FAIL() << "no exception";
    }
    catch (std::invalid_argument const& e)
    {
        EXPECT_STREQ(e.what(), "property must not be empty");
    }
    // The name is valid here, so it is the comparison that must throw. std::logic_error is a base
    // of std::invalid_argument, so either type passes.
    EXPECT_THROW(LDAPProp("a") == Any(), std::logic_error);
}

} // namespace
