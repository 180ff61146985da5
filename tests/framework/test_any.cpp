/*
 * Checks how an Any stores a value, hands it back by value, by pointer or by reference, compares
 * it, and renders it as plain text, JSON and C++ source. The tests share no mutable state: each
 * builds its own values, and the rendering table alone uses a common row type and a marker for
 * text that cannot be produced. Rendered results are compared as whole strings, so a changed space
 * or line break fails a test. The layout follows from an increment and an indent handed down to
 * nested elements; an increment of zero keeps the result on one line.
 */
#include "cppmicroservices/Any.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using cppmicroservices::Any;
using cppmicroservices::any_cast;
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
    // An empty Any answers void instead of throwing, so Type() can be called without asking
    // Empty() first.
    EXPECT_EQ(Any().Type(), typeid(void));

    // A named const object takes the place of the temporaries above; the held type is still
    // reported as plain int.
    int const lvalue = 7;
    EXPECT_EQ(Any(lvalue).Type(), typeid(int));
}

TEST(AnyTest, CastRequiresAnExactTypeMatch)
{
    Any const one(1);
    EXPECT_EQ(any_cast<int>(one), 1);
    // The cast compares types and never converts. The int 1 would fit a long or an unsigned int
    // without loss, yet both requests throw.
    EXPECT_THROW(any_cast<long>(one), BadAnyCastException);
    EXPECT_THROW(any_cast<unsigned int>(one), BadAnyCastException);
    EXPECT_THROW(ref_any_cast<double>(one), BadAnyCastException);
    // The pointer form reports a mismatch as a null result instead of an exception, which suits
    // callers that try several types in turn.
    EXPECT_EQ(any_cast<long>(&one), nullptr);
    // A null Any pointer is accepted as well and gives null back, so the pointer form needs no
    // check in front of it.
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
        // Without this line a cast that returned normally would skip the handler and let the test
        // pass.
        FAIL() << "no exception";
    }
    catch (BadAnyCastException const& e)
    {
        // The whole message is compared, including the names int and long, so any rewording has to
        // be made here too.
        EXPECT_STREQ(e.what(), "cppmicroservices::BadAnyCastException: any_cast: Failed to convert "
                               "from cppmicroservices::Any type int to target type long");
    }
    try
    {
        (void)ref_any_cast<std::string>(Any());
        // Only fragments are checked for this cast: the spelled-out name of std::string differs
        // between standard libraries, so the full message is not portable.
        FAIL() << "no exception";
    }
    catch (BadAnyCastException const& e)
    {
        std::string const what = e.what();
        EXPECT_NE(what.find("ref_any_cast"), std::string::npos) << what;
        // The source is empty, so the message gives void, the same type that Type() reports for an
        // empty Any.
        EXPECT_NE(what.find("type void"), std::string::npos) << what;
    }
    // An exception built without a message of its own still names the cast.
    EXPECT_NE(std::string(BadAnyCastException().what()).find("any_cast"), std::string::npos);
}

TEST(AnyTest, RefCastGivesAccessToTheHeldValue)
{
    Any a(std::vector<std::string>{"a"});
    // The reference leads to the stored vector itself. The by-value cast on the next line then
    // copies that vector, and its size of 2 shows that the push reached the Any.
    ref_any_cast<std::vector<std::string>>(a).push_back("b");
    EXPECT_EQ(any_cast<std::vector<std::string>>(a).size(), 2u);
    *any_cast<std::vector<std::string>>(&a) = {};
    // The assignment through the pointer form replaced the held vector with an empty one. The Any
    // still holds a vector, otherwise this reference cast would throw.
    EXPECT_TRUE(ref_any_cast<std::vector<std::string>>(a).empty());
}

TEST(AnyTest, CopyIsDeepAndMoveEmptiesTheSource)
{
    Any original(std::string("value"));
    Any copy(original);
    // Changing the copy must leave the original at "value"; a holder shared between the two would
    // show "changed" in both.
    ref_any_cast<std::string>(copy) = "changed";
    EXPECT_EQ(any_cast<std::string>(original), "value");

    Any moved(std::move(original));
    // Moving hands the value over and leaves the source empty, so it may still be queried or
    // assigned to.
    EXPECT_TRUE(original.Empty()); // NOLINT(bugprone-use-after-move): documented state
    EXPECT_EQ(any_cast<std::string>(moved), "value");

    Any assigned;
    assigned = moved;
    EXPECT_EQ(any_cast<std::string>(assigned), "value");
    // Assignment replaces the type along with the value: the Any held a string and now holds an
    // int.
    assigned = 3;
    EXPECT_EQ(any_cast<int>(assigned), 3);

    Any other(2.0);
    // The two sides hold different types, int 3 and double 2.0, so the swap has to exchange types
    // as well as values.
    assigned.Swap(other);
    EXPECT_EQ(any_cast<double>(assigned), 2.0);
    EXPECT_EQ(any_cast<int>(other), 3);
    // A growing std::vector<Any> moves its elements only if the move cannot throw; otherwise it
    // would deep-copy each of them.
    static_assert(std::is_nothrow_move_constructible_v<Any>);
}

TEST(AnyTest, EmptyAnyBehaviour)
{
    Any const empty;
    EXPECT_TRUE(empty.Empty());
    EXPECT_EQ(empty.Type(), typeid(void));
    EXPECT_THROW(any_cast<int>(empty), BadAnyCastException);
}

TEST(AnyTest, Equality)
{
    // std::function has no operator== for two functions. Both sides of the case below hold copies
    // of this same f and still compare unequal, so such a comparison compiles and gives false.
    std::function<void()> const f = [] {};
    struct Case
    {
        char const* name;
        bool actual;
        bool expected;
    };
    // The comparisons run while the table is built, and the loop only checks their results. Types
    // must match before values count: int 1 and long 1 are unequal. Vectors compare element by
    // element under the same rule. The last row applies == to differing vectors and so expects
    // false.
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
        {"vector == vector", Any(std::vector<Any>{Any(1)}) == Any(std::vector<Any>{Any(1)}), true},
        {"vector != vector", Any(std::vector<Any>{Any(1)}) == Any(std::vector<Any>{Any(2)}), false},
    };
    for (auto const& c : cases)
    {
        EXPECT_EQ(c.actual, c.expected) << c.name;
    }
}

// One value in the three renderings of Any; "throws" in `text` marks ToString's std::logic_error.
// Values held in a std::map and not themselves an Any are streamed as they are.
struct TextCase
{
    char const* name;
    Any value;
    // Expected from ToString, ToStringNoExcept and any_value_to_string alike, unless it is the
    // marker.
    std::string text;
    std::string json;
    std::string cpp;
};

// Works as a marker only while no row has this very text as its real rendering.
std::string const throws = "<throws>";

TEST(AnyTest, TextRenderings)
{
    using StringMap = std::map<std::string, std::string>;
    // A floating point value gets 12 significant digits with trailing zeros dropped: 0.2f widens
    // to 0.2000000029802..., which rounds to 0.200000002980 and prints as 0.20000000298. Inside a
    // std::map<std::string, double> the stream's default of 6 digits applies, hence 0.333333.
    // Bools are 1 and 0 in plain text but words in JSON and C++. A type with no rendering, such as
    // std::function, gives an empty string in all three forms.
    TextCase const cases[] = {
        {"int", Any(42), "42", "42", "42"},
        {"long", Any(-7L), "-7", "-7", "-7"},
        {"bool true", Any(true), "1", "true", "true"},
        {"bool false", Any(false), "0", "false", "false"},
        {"char", Any('a'), "a", "a", "a"},
        {"string", Any(std::string("plain text")), "plain text", "\"plain text\"",
         "std::string(\"plain text\")"},
        {"escapes", Any(std::string("q\"b\\s\b\f\n\r\t\x01\x1f")), "q\"b\\s\b\f\n\r\t\x01\x1f",
         R"("q\"b\\s\b\f\n\r\t\u0001\u001f")", R"(std::string("q\"b\\s\b\f\n\r\t\u0001\u001f"))"},
        {"double", Any(1.0 / 3.0), "0.333333333333", "0.333333333333", "0.333333333333"},
        {"float 0.2f", Any(0.2f), "0.20000000298", "0.20000000298", "0.20000000298"},
        {"1e20", Any(1e20), "1e+20", "1e+20", "1e+20"},
        {"vector<Any>", Any(std::vector<Any>{1, std::string("x"), true}), "[1,x,1]",
         "[1,\"x\",true]", "AnyVector {{1,std::string(\"x\"),true}}"},
        {"empty vector", Any(std::vector<int>{}), "[]", "[]", "AnyVector {{}}"},
        {"vector<string>", Any(std::vector<std::string>{"a", "b"}), "[a,b]", "[\"a\",\"b\"]",
         "AnyVector {{std::string(\"a\"),std::string(\"b\")}}"},
        {"list", Any(std::list<int>{1, 2}), "[1,2]", "[1,2]", "AnyVector {{1,2}}"},
        {"set", Any(std::set<int>{2, 1}), "[1,2]", "[1,2]", "AnyVector {{1,2}}"},
        {"nested vector", Any(std::vector<std::vector<Any>>{{Any(1)}, {}}), "[[1],[]]", "[[1],[]]",
         "AnyVector {{AnyVector {{1}},AnyVector {{}}}}"},
        {"map<string,int>", Any(std::map<std::string, int>{{"one", 1}, {"two", 2}}),
         "{one : 1, two : 2}", "{\"one\" : 1, \"two\" : 2}",
         "AnyMap { ORDERED_MAP, {{\"one\" , 1}, {\"two\" , 2}}}"},
        {"map<string,string>", Any(StringMap{{"k", "v"}}), "{k : v}", "{\"k\" : v}",
         "AnyMap { ORDERED_MAP, {{\"k\" , v}}}"},
        {"map<string,double>", Any(std::map<std::string, double>{{"third", 1.0 / 3.0}}),
         "{third : 0.333333}", "{\"third\" : 0.333333}",
         "AnyMap { ORDERED_MAP, {{\"third\" , 0.333333}}}"},
        {"map<string,Any>", Any(std::map<std::string, Any>{{"k", Any(true)}}), "{k : 1}",
         "{\"k\" : true}", "AnyMap { ORDERED_MAP, {{\"k\" , true}}}"},
        {"empty map", Any(std::map<std::string, Any>{}), "{}", "{}", "AnyMap { ORDERED_MAP, {}}"},
        {"empty Any inside", Any(std::vector<Any>{Any(), Any(1)}), throws, "[null,1]",
         "AnyVector {{null,1}}"},
        {"function", Any(std::function<void()>([] {})), "", "", ""},
    };
    for (auto const& c : cases)
    {
        if (c.text == throws)
        {
            // Only the plain text of an empty element throws. JSON and C++ write it as null, so
            // their checks after this branch run for such rows too.
            EXPECT_THROW(c.value.ToString(), std::logic_error) << c.name;
        }
        else
        {
            EXPECT_EQ(c.value.ToString(), c.text) << c.name;
            EXPECT_EQ(c.value.ToStringNoExcept(), c.text) << c.name;
            std::ostringstream streamed;
            cppmicroservices::any_value_to_string(streamed, c.value);
            EXPECT_EQ(streamed.str(), c.text) << c.name;
        }
        EXPECT_EQ(c.value.ToJSON(), c.json) << c.name;
        // Passing false asks for the same one-line layout as passing nothing.
        EXPECT_EQ(c.value.ToJSON(false), c.json) << c.name;
        EXPECT_EQ(c.value.ToCPP(), c.cpp) << c.name;
    }
}

TEST(AnyTest, EmptyAnyText)
{
    Any const empty;
    try
    {
        (void)empty.ToString();
        FAIL() << "no exception";
    }
    catch (std::logic_error const& e)
    {
        EXPECT_STREQ(e.what(), "empty any");
    }
    // The variant that does not throw answers with an empty string, which a caller cannot tell
    // from a held empty string.
    EXPECT_EQ(empty.ToStringNoExcept(), "");
    EXPECT_EQ(empty.ToJSON(), "null");
    EXPECT_EQ(empty.ToJSON(true), "null");
    EXPECT_EQ(empty.ToCPP(), "null");
    std::ostringstream streamed;
    EXPECT_THROW(cppmicroservices::any_value_to_string(streamed, empty), std::logic_error);
    // One empty element is enough to make the text of the whole container throw, in a vector as in
    // a map.
    EXPECT_THROW(Any(std::vector<Any>{Any()}).ToString(), std::logic_error);
    EXPECT_THROW(Any(std::map<std::string, Any>{{"k", Any()}}).ToString(), std::logic_error);
}

// Sequences: each element after a line break to `indent`, rendered at indent + increment, the
// closing bracket after a line break to indent - increment.
TEST(AnyTest, IndentedSequences)
{
    // The inner vector is there to show how the indent grows from one level to the next.
    Any const nested(std::vector<Any>{1, std::vector<Any>{2, 3}});
    struct Case
    {
        std::uint8_t increment;
        std::int32_t indent;
        // Traced for increment 2 and indent 2: the outer elements stand at 2, the inner ones at 4,
        // the inner bracket at 4 - 2 = 2 and the outer bracket at 0. With indent 0 the outer
        // bracket would stand at -2, which gives a line break and no spaces.
        std::string json;
    } const cases[] = {
        {0, 0, "[1,[2,3]]"},
        {0, 8, "[1,[2,3]]"},
        {2, 0, "[\n1,\n[\n  2,\n  3\n]\n]"},
        {2, 2, "[\n  1,\n  [\n    2,\n    3\n  ]\n]"},
        {4, 4, "[\n    1,\n    [\n        2,\n        3\n    ]\n]"},
    };
    for (auto const& c : cases)
    {
        // The increment is an 8-bit type that a stream would print as a character, so it is
        // widened to int for the failure message.
        EXPECT_EQ(nested.ToJSON(c.increment, c.indent), c.json)
            << int(c.increment) << "," << c.indent;
    }
    EXPECT_EQ(nested.ToJSON(true), nested.ToJSON(4, 4));
    EXPECT_EQ(nested.ToCPP(2, 2), "AnyVector {{\n  1,\n  AnyVector {{\n    2,\n    3\n  }}\n}}");
    EXPECT_EQ(nested.ToCPP(true), nested.ToCPP(4, 4));
    // An empty container stays on one line even when line breaks are asked for.
    EXPECT_EQ(Any(std::vector<int>{}).ToJSON(true), "[]");
}

// Maps: ", " between entries, and the space stays in front of the line break.
TEST(AnyTest, IndentedStdMaps)
{
    Any const map(std::map<std::string, Any>{{"a", 1}, {"b", std::vector<Any>{2}}});
    EXPECT_EQ(map.ToJSON(true), "{\n    \"a\" : 1, \n    \"b\" : [\n        2\n    ]\n}");
    // The indent of 0 puts the entries at the margin, while the vector inside them is rendered at
    // 0 + 2.
    EXPECT_EQ(map.ToJSON(2, 0), "{\n\"a\" : 1, \n\"b\" : [\n  2\n]\n}");
    // A std::map<K, Any> literal keeps its entries at `indent`.
    EXPECT_EQ(
        map.ToCPP(2, 2),
        "AnyMap { ORDERED_MAP, {\n  {\"a\" , 1}, \n  {\"b\" , AnyVector {{\n    2\n  }}}\n}}");
    EXPECT_EQ(Any(std::map<std::string, int>{}).ToJSON(true), "{}");
}

// The free functions render a value without an Any around it. Only the overload for other
// streamable values has defaults for the increment and indent: called without them, a string or
// a bool is streamed as it is, and containers and floating point values need them.
TEST(AnyTest, FreeFunctions)
{
    std::vector<Any> const value{true, std::string("x")};
    std::ostringstream text;
    cppmicroservices::any_value_to_string(text, value);
    EXPECT_EQ(text.str(), "[1,x]");
    std::ostringstream json;
    cppmicroservices::any_value_to_json(json, value, 0, 0);
    EXPECT_EQ(json.str(), "[true,\"x\"]");
    std::ostringstream cpp;
    cppmicroservices::any_value_to_cpp(cpp, value, 0, 0);
    EXPECT_EQ(cpp.str(), "AnyVector {{true,std::string(\"x\")}}");
    // Five renderings collect in this one stream: s and 0 from the calls without layout arguments,
    // then "s", false and 0.5 from the calls with them.
    std::ostringstream scalar;
    cppmicroservices::any_value_to_json(scalar, std::string("s"));
    cppmicroservices::any_value_to_cpp(scalar, false);
    cppmicroservices::any_value_to_json(scalar, std::string("s"), 0, 0);
    cppmicroservices::any_value_to_cpp(scalar, false, 0, 0);
    cppmicroservices::any_value_to_json(scalar, 0.5, 0, 0);
    EXPECT_EQ(scalar.str(), "s0\"s\"false0.5");
    std::ostringstream pretty;
    cppmicroservices::any_value_to_json(pretty, value, 4, 4);
    // Wrapping the vector in an Any makes no difference to the output.
    EXPECT_EQ(pretty.str(), Any(value).ToJSON(true));
    std::ostringstream range;
    cppmicroservices::container_to_json(range, value.begin(), value.end());
    EXPECT_EQ(range.str(), json.str());
}

TEST(AnyTest, NewlineAndIndent)
{
    struct Case
    {
        std::uint8_t increment;
        std::int32_t indent;
        // An increment of 0 suppresses the line break too, whatever the indent. Otherwise there is
        // one break followed by indent spaces, and a negative indent counts as 0; a closing
        // bracket at the outermost level can ask for that.
        std::string text;
    } const cases[] = {
        {0, 0, ""}, {0, 4, ""}, {4, 0, "\n"}, {4, 8, "\n        "}, {2, -2, "\n"},
    };
    for (auto const& c : cases)
    {
        std::ostringstream o;
        cppmicroservices::newline_and_indent(o, c.increment, c.indent);
        EXPECT_EQ(o.str(), c.text) << int(c.increment) << "," << c.indent;
    }
}

// Floating point values get DOUBLE_PRECISION digits; the stream keeps its own precision.
TEST(AnyTest, FloatingPointPrecisionIsTheRenderingsOwn)
{
    static_assert(cppmicroservices::DOUBLE_PRECISION == 12);
    std::ostringstream o;
    // A precision other than 12 and the default 6 makes it visible which setting each number used.
    o.precision(3);
    cppmicroservices::stream_floating_point(o, 1.0 / 3.0);
    // The second number must come out with 3 digits; if the call above left its 12 behind, both
    // would look alike.
    o << ' ' << 1.0 / 3.0;
    EXPECT_EQ(o.str(), "0.333333333333 0.333");
}

} // namespace
