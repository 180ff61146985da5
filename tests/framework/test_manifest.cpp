/*
 * Feeds JSON text to ParseManifest and checks the AnyMap that comes back, or the ManifestError
 * thrown in its place. The accepted texts pin down which C++ type each JSON value becomes, which
 * values are dropped with their keys, and which of several equal keys wins. The refused texts are
 * told apart by a fragment of the error's message. Most tests walk a table of cases and print the
 * key or text with a failure, so that one bad case can be found among the rest.
 */
#include "archive/ManifestParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using cppmicroservices::Any;
using cppmicroservices::any_cast;
using cppmicroservices::AnyMap;
using cppmicroservices::archive::ManifestError;
using cppmicroservices::archive::ParseManifest;

namespace
{

TEST(ManifestParserTest, MapsJsonValuesToAnyTypes)
{
    // A string value loses one leading percent sign and no more: "%stripped" becomes "stripped"
    // and "%%once" becomes "%once". A percent sign further in, as in "a%b", or in a key stays.
    AnyMap const m = ParseManifest(R"({
        "text": "plain",
        "percent": "%stripped",
        "doublepercent": "%%once",
        "inner%": "a%b",
        "yes": true,
        "no": false,
        "int": 42,
        "negative": -7,
        "intmax": 2147483647,
        "intmin": -2147483648,
        "fraction": 1.5,
        "exponent": 1e3,
        "wholefloat": 2.0,
        "list": [1, "two", null, 3.5, 4294967296, [true], {"Deep": "x"}],
        "object": {"Nested": {"Key": "v"}}
    })");
    struct Case
    {
        char const* key;
        Any expected;
    };
    // The lowest int is written as -2147483647 - 1 because 2147483648 does not fit an int:
    // negating that literal would give a wider type, and the comparison of types below would fail.
    Case const cases[] = {
        {"text", std::string("plain")},
        {"percent", std::string("stripped")},
        {"doublepercent", std::string("%once")},
        {"inner%", std::string("a%b")},
        {"yes", true},
        {"no", false},
        {"int", 42},
        {"negative", -7},
        {"intmax", 2147483647},
        {"intmin", -2147483647 - 1},
        {"fraction", 1.5},
        {"exponent", 1000.0},
        {"wholefloat", 2.0},
    };
    for (auto const& c : cases)
    {
        ASSERT_EQ(m.count(c.key), 1u) << c.key;
        // The type is compared apart from the value, so that 2.0 and 1e3 must arrive as double
        // although both are whole numbers.
        EXPECT_EQ(m.at(c.key).Type(), c.expected.Type()) << c.key;
        EXPECT_TRUE(m.at(c.key) == c.expected) << c.key << ": " << m.at(c.key).ToStringNoExcept();
    }

    // null and out-of-range integers give no value, in arrays too.
    auto const& list = any_cast<std::vector<Any>>(m.at("list"));
    // Seven elements go in and five come out: null and 4294967296 leave no gap, so 3.5 moves from
    // index 3 to index 2.
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(any_cast<int>(list[0]), 1);
    EXPECT_EQ(any_cast<std::string>(list[1]), "two");
    EXPECT_EQ(any_cast<double>(list[2]), 3.5);
    EXPECT_EQ(any_cast<bool>(any_cast<std::vector<Any>>(list[3]).at(0)), true);
    EXPECT_EQ(any_cast<AnyMap>(list[4]).GetType(), AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS);

    // Objects at every level have case-insensitive keys.
    EXPECT_EQ(m.GetType(), AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS);
    // Each part of the path is spelled in another case than in the text, so the lookup has to
    // ignore case at all three levels.
    EXPECT_EQ(any_cast<std::string>(m.AtCompoundKey("OBJECT.nested.KEY")), "v");
    EXPECT_EQ(any_cast<AnyMap>(m.at("object")).GetType(),
              AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS);
}

TEST(ManifestParserTest, DropsKeysWithoutAValue)
{
    // The two numbers next to the int range, one above its maximum and one below its minimum, are
    // dropped and not widened or clamped.
    AnyMap const m = ParseManifest(R"({"null": null, "big": 2147483648, "small": -2147483649,
        "huge": 123456789012345678901234567890, "kept": 1})");
    EXPECT_EQ(m.size(), 1u);
    EXPECT_EQ(m.count("kept"), 1u);
}

// A key that repeats, also in another letter case and in nested objects, keeps its first value
// and spelling; a dropped first value leaves the key to the next.
TEST(ManifestParserTest, ARepeatedKeyKeepsItsFirstValue)
{
    struct Case
    {
        std::string json;
        std::string key;
        std::string value; // the kept value's JSON
    } const cases[] = {
        {R"({"k": 1, "k": 2})", "k", "1"},
        {R"({"Mode": "a", "mode": "b"})", "MODE", "\"a\""},
        {R"({"o": {"a": 1, "a": 2}, "o": {"b": 3}})", "o", R"({"a" : 1})"},
        {R"({"arr": [{"x": 1, "x": 2}]})", "arr", R"([{"x" : 1}])"},
        {R"({"k": null, "k": 1})", "k", "1"},
        {R"({"k": 99999999999, "k": 1})", "k", "1"},
    };
    for (auto const& c : cases)
    {
        AnyMap const m = ParseManifest(c.json);
        ASSERT_EQ(m.size(), 1u) << c.json;
        // The whole value is compared as JSON, which shows that two objects under one key are not
        // merged: "o" keeps {"a" : 1} and gets no "b".
        EXPECT_EQ(m.at(c.key).ToJSON(), c.value) << c.json;
    }
    // Lookup ignores case and cannot tell which spelling was kept, so the stored key itself is
    // read.
    EXPECT_EQ(ParseManifest(R"({"Mode": "a", "mode": "b"})").begin()->first, "Mode");
}

TEST(ManifestParserTest, RejectsWhatIsNotAJsonObject)
{
    std::string const root = "The Json root element must be an object.";
    struct Case
    {
        std::string text;
        std::string inMessage;
    };
    // Three hundred nested arrays at the root fail for not being an object, while the same arrays
    // under a key fail for their depth.
    Case const cases[] = {
        {"[1, 2]", root},
        {"\"text\"", root},
        {"42", root},
        {"null", root},
        {"true", root},
        {"", "parse error"},
        {"{", "parse error"},
        {"{not json}", "parse error"},
        {"{\"a\": 1} trailing", "parse error"},
        {"{\"a\": 1,}", "parse error"},
        {"{\"a\": \"\xff\"}", "parse error"},
        {std::string(300, '[') + std::string(300, ']'), root},
        {"{\"a\":" + std::string(300, '[') + std::string(300, ']') + "}", "nested deeper"},
    };
    for (auto const& c : cases)
    {
        try
        {
            (void)ParseManifest(c.text);
            // A non-fatal failure, so that the remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.text;
        }
        catch (ManifestError const& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.inMessage), std::string::npos)
                << c.text.substr(0, 40) << " -> " << e.what();
        }
    }
}

TEST(ManifestParserTest, EmptyObjectIsAnEmptyManifest)
{
    AnyMap const m = ParseManifest(" { } ");
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(m.GetType(), AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS);
}

} // namespace
