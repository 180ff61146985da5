/*
 * Checks the map that can be backed by an ordered, an unordered or a case-insensitive unordered
 * container, with the kind chosen at construction. The first tests cover what the kinds share and
 * where they differ: key matching, order, equality, insertion and iterators. Lookups by dotted key
 * then run as a parameterised table against one sample manifest, each key going through both the
 * throwing form and the form with a fallback. The rendering tests use an ordered sample, because
 * the order of entries in the unordered kinds is not fixed and whole strings are compared.
 */
#include "cppmicroservices/AnyMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

using cppmicroservices::Any;
using cppmicroservices::any_cast;
using cppmicroservices::any_map;
using cppmicroservices::AnyMap;

namespace
{

// Lets a growing std::vector<AnyMap> move its maps instead of copying them.
static_assert(std::is_nothrow_move_constructible_v<AnyMap>);
// An any_map has to be told its kind, whereas AnyMap falls back to the case-insensitive one.
static_assert(!std::is_default_constructible_v<any_map>);
// The conversion is implicit, so a plain unordered_map can be passed where an AnyMap is expected.
static_assert(std::is_convertible_v<std::unordered_map<std::string, Any>, AnyMap>);

TEST(AnyMapTest, DefaultMapIsCaseInsensitiveAndKeepsTheFirstSpelling)
{
    AnyMap map;
    EXPECT_EQ(map.GetType(), AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS);
    map["key"] = 1;
    EXPECT_EQ(map.count("KEY"), 1u);
    EXPECT_EQ(any_cast<int>(map.at("kEy")), 1);
    // This finds the entry stored as "key" and replaces only its value, so the size stays 1 and
    // the first spelling remains the one seen when iterating.
    map["KEY"] = 2;
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->first, "key");
    EXPECT_EQ(any_cast<int>(map.find("Key")->second), 2);
    // erase matches keys as the lookups do and returns the number of entries removed.
    EXPECT_EQ(map.erase("KEY"), 1u);
    EXPECT_TRUE(map.empty());
}

TEST(AnyMapTest, CaseSensitiveKindsDistinguishSpellings)
{
    for (auto type : {AnyMap::ORDERED_MAP, AnyMap::UNORDERED_MAP})
    {
        AnyMap map(type, {{"key", Any(1)}});
        EXPECT_EQ(map.count("KEY"), 0u) << int(type);
        // The three lookups report a miss in different ways: count gives 0, at throws and find
        // returns end().
        EXPECT_THROW(map.at("KEY"), std::out_of_range) << int(type);
        EXPECT_EQ(map.find("KEY"), map.end()) << int(type);
    }
}

TEST(AnyMapTest, ConstructorsSetTheMapType)
{
    struct Case
    {
        AnyMap map;
        // The kind that follows from the constructor used: a standard container passes on its own
        // kind, and a bare list of entries gives the case-insensitive default.
        AnyMap::map_type expected;
    };
    Case const cases[] = {
        {AnyMap(), AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS},
        {AnyMap{{"a", Any(1)}}, AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS},
        {AnyMap(AnyMap::ORDERED_MAP), AnyMap::ORDERED_MAP},
        {AnyMap(any_map::UNORDERED_MAP), AnyMap::UNORDERED_MAP},
        {AnyMap(std::map<std::string, Any>{{"a", Any(1)}}), AnyMap::ORDERED_MAP},
        {AnyMap(std::unordered_map<std::string, Any>{{"a", Any(1)}}), AnyMap::UNORDERED_MAP},
        {AnyMap(any_map::unordered_any_cimap{{"a", Any(1)}}),
         AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS},
    };
    for (auto const& c : cases)
    {
        EXPECT_EQ(c.map.GetType(), c.expected);
        // The kind has to survive a copy and a move. The copy is compared before it is moved from,
        // since its contents cannot be relied on afterwards.
        AnyMap copy(c.map);
        EXPECT_EQ(copy.GetType(), c.expected);
        EXPECT_EQ(copy, c.map);
        AnyMap moved(std::move(copy));
        EXPECT_EQ(moved.GetType(), c.expected);
    }
}

TEST(AnyMapTest, EqualityNeedsTheSameMapType)
{
    // The first two maps hold the same single entry and differ only in kind, which is enough to
    // make them unequal.
    AnyMap const ci{{"a", Any(1)}};
    AnyMap const unordered(std::unordered_map<std::string, Any>{{"a", Any(1)}});
    AnyMap const unordered2(std::unordered_map<std::string, Any>{{"a", Any(1)}});
    AnyMap const otherValue(std::unordered_map<std::string, Any>{{"a", Any(2)}});
    // Values compare as Any does, by exact type first, so the long 1 does not equal the int 1.
    AnyMap const otherType(std::unordered_map<std::string, Any>{{"a", Any(1L)}});
    EXPECT_FALSE(unordered == ci);
    EXPECT_TRUE(unordered != ci);
    EXPECT_TRUE(unordered == unordered2);
    EXPECT_FALSE(unordered == otherValue);
    EXPECT_FALSE(unordered == otherType);
}

TEST(AnyMapTest, InsertAndEmplaceDoNotOverwrite)
{
    for (auto type :
         {AnyMap::ORDERED_MAP, AnyMap::UNORDERED_MAP, AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS})
    {
        AnyMap map(type);
        // The result pairs an iterator to the entry with a flag that is true only if the entry was
        // added.
        auto first = map.insert({"k", Any(1)});
        EXPECT_TRUE(first.second);
        EXPECT_EQ(first.first->first, "k");
        auto second = map.insert({"k", Any(2)});
        EXPECT_FALSE(second.second);
        auto third = map.emplace("k", Any(3));
        EXPECT_FALSE(third.second);
        // Neither the insert of 2 nor the emplace of 3 touched the existing entry. Replacing a
        // value takes operator[] or a write through an iterator.
        EXPECT_EQ(any_cast<int>(map.at("k")), 1);
        // A bare int is enough here: emplace builds the Any from it.
        auto fourth = map.emplace("j", 4);
        EXPECT_TRUE(fourth.second);
        EXPECT_EQ(any_cast<int>(fourth.first->second), 4);
        // Reading a missing key through operator[] adds it with an empty Any. That is why the size
        // on the next line is 3: "k", "j" and "new".
        EXPECT_TRUE(map["new"].Empty());
        EXPECT_EQ(map.size(), 3u);
        map.clear();
        EXPECT_TRUE(map.empty());
    }
}

TEST(AnyMapTest, IterationVisitsEveryEntryAndOrderedIsSorted)
{
    for (auto type :
         {AnyMap::ORDERED_MAP, AnyMap::UNORDERED_MAP, AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS})
    {
        AnyMap map(type, {{"c", Any(3)}, {"a", Any(1)}, {"b", Any(2)}});
        std::vector<std::string> keys;
        // A sum does not depend on the order of the visit, so 1 + 2 + 3 = 6 holds for all three
        // kinds.
        int sum = 0;
        for (auto it = map.begin(); it != map.end(); ++it)
        {
            keys.push_back(it->first);
            sum += any_cast<int>(it->second);
            it->second = 0; // mutable through the non-const iterator
        }
        EXPECT_EQ(sum, 6);
        // The unordered kinds promise no order, so the sequence of keys is checked for the ordered
        // one alone.
        if (type == AnyMap::ORDERED_MAP)
        {
            EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c"}));
        }
        // The const reference selects the const iterators, and the zeros they read show that the
        // writes of the loop above reached the map.
        AnyMap const& constMap = map;
        for (auto const& entry : constMap)
        {
            EXPECT_EQ(any_cast<int>(entry.second), 0);
        }
        // A mutable iterator converts to a const one and then compares equal to the map's own
        // const iterators.
        any_map::const_iterator converted = map.begin();
        EXPECT_EQ(converted, constMap.cbegin());
        // Post-increment returns the old position, which is still the beginning, while the
        // iterator itself has moved on.
        auto post = converted++;
        EXPECT_EQ(post, constMap.begin());
    }
}

TEST(AnyMapTest, DefaultConstructedIteratorsThrow)
{
    // These iterators belong to no map. Dereferencing or advancing them throws, where a default
    // iterator of a standard container would be undefined behaviour.
    any_map::iterator it;
    any_map::const_iterator cit;
    EXPECT_THROW(*it, std::logic_error);
    EXPECT_THROW(++it, std::logic_error);
    EXPECT_THROW(*cit, std::logic_error);
    EXPECT_THROW(cit++, std::logic_error);
}

TEST(AnyMapTest, NestedInitialiserLists)
{
    AnyMap const map{{"a", Any(1)}, {"b", AnyMap{{"c", std::string("d")}}}};
    // Both levels are case-insensitive by default, so "B" and "C" match. The by-value cast yields
    // a temporary copy of the inner map, which lives until the end of the expression; the string
    // is copied out before that.
    EXPECT_EQ(any_cast<std::string>(any_cast<AnyMap>(map.at("B")).at("C")), "d");
}

// What a parsed manifest looks like.
AnyMap ManifestLike()
{
    // The sample offers one value for each way a lookup can go: a key that itself contains a dot,
    // a nested AnyMap, a vector of maps, an int with nothing below it, and a std::map.
    return AnyMap{
        {"bundle.symbolic_name", std::string("sample")},
        {"scr", AnyMap{{"version", 1},
                       {"components", std::vector<Any>{AnyMap{{"name", std::string("first")}},
                                                       AnyMap{{"name", std::string("second")}}}}}},
        {"plain", std::map<std::string, Any>{{"x", Any(1)}}},
    };
}

// One dotted key into ManifestLike(): what AtCompoundKey(key) gives (the element's ToString) or
// throws, and whether AtCompoundKey(key, fallback) finds the element too.
enum class Lookup
{
    Finds,
    // Thrown for a missing key and for an index outside the vector, and also for digits too large
    // for an int, as in 99999999999.
    OutOfRange,
    // Thrown when a vector index does not start with a number, or when key parts are left over at
    // a value that cannot be descended into.
    InvalidArgument
};

struct CompoundKeyCase
{
    std::string key;
    Lookup lookup;
    // Read only when the lookup finds something; the failing rows leave it empty.
    std::string value;
    // Kept apart from the lookup result because the two forms disagree on an index of -size.
    bool fallbackFinds;
};

// GoogleTest finds this function through the namespace of its argument and uses it to show the key
// of a failing case; without it the report would print the raw bytes of the struct.
void PrintTo(CompoundKeyCase const& c, std::ostream* os)
{
    *os << '"' << c.key << '"';
}

class AtCompoundKeyTest : public testing::TestWithParam<CompoundKeyCase>
{
};

TEST_P(AtCompoundKeyTest, WalksMapsAndVectors)
{
    CompoundKeyCase const& c = GetParam();
    AnyMap const manifest = ManifestLike();
    switch (c.lookup)
    {
    case Lookup::Finds:
        // With two components, index -1 becomes 2 - 1 = 1 and gives "second", and -2 becomes 0 and
        // gives "first". An index of -3 would become -1 and is out of range.
        EXPECT_EQ(manifest.AtCompoundKey(c.key).ToString(), c.value);
        break;
    case Lookup::OutOfRange:
        EXPECT_THROW(manifest.AtCompoundKey(c.key), std::out_of_range);
        break;
    case Lookup::InvalidArgument:
        EXPECT_THROW(manifest.AtCompoundKey(c.key), std::invalid_argument);
        break;
    }
    // This runs for every row, including those where the other form throws: "scr.components.x" is
    // an invalid argument above and simply yields the fallback here. An exception from this call
    // would fail the test.
    Any const fallback = manifest.AtCompoundKey(c.key, Any(std::string("fallback")));
    EXPECT_EQ(fallback.ToString(), c.fallbackFinds ? c.value : "fallback");
}

// An index is read as std::stoi reads it: leading white space, a sign, the digits up to the
// first other character. A negative index counts from the end; the form with a fallback takes
// -size (here -2) for missing, as the library does.
INSTANTIATE_TEST_SUITE_P(
    AnyMapTest, AtCompoundKeyTest,
    testing::ValuesIn(std::vector<CompoundKeyCase>{
        {"scr.components.0.name", Lookup::Finds, "first", true},
        {"SCR.Components.1.NAME", Lookup::Finds, "second", true},
        {"scr.version", Lookup::Finds, "1", true},
        {"scr.components.-1.name", Lookup::Finds, "second", true},
        {"scr.components.-2.name", Lookup::Finds, "first", false},
        {"scr.components.1x.name", Lookup::Finds, "second", true},
        {"scr.components. 1.name", Lookup::Finds, "second", true},
        {"scr.components.+1.name", Lookup::Finds, "second", true},
        {"scr.components.\t1.name", Lookup::Finds, "second", true},
        {"scr.components.01.name", Lookup::Finds, "second", true},
        {"scr.components.0x1.name", Lookup::Finds, "first", true},
        {"scr.components.1e1.name", Lookup::Finds, "second", true},
        {"scr.components.-0.name", Lookup::Finds, "first", true},
        {"missing", Lookup::OutOfRange, "", false},
        {"bundle.symbolic_name", Lookup::OutOfRange, "", false}, // dotted keys are always split
        {"scr.missing", Lookup::OutOfRange, "", false},
        {"scr.components.2.name", Lookup::OutOfRange, "", false},
        {"scr.components.-3.name", Lookup::OutOfRange, "", false},
        {"scr.components.99999999999", Lookup::OutOfRange, "", false},
        {"scr.components.0.missing", Lookup::OutOfRange, "", false},
        {"scr.components.x", Lookup::InvalidArgument, "", false},
        {"scr.components.", Lookup::InvalidArgument, "", false},
        {"scr.components.+-1", Lookup::InvalidArgument, "", false},
        {"scr.version.x", Lookup::InvalidArgument, "", false},
        {"plain.x", Lookup::InvalidArgument, "", false}, // std::map values are not descended into
    }));

TEST(AnyMapTest, AtCompoundKeyNamesWhatItCannotDescendInto)
{
    AnyMap const manifest = ManifestLike();
    try
    {
        (void)manifest.AtCompoundKey("scr.version.x");
        FAIL() << "no exception";
    }
    catch (std::invalid_argument const& e)
    {
        // The message names the element where the walk stopped, not the part "x" that could not be
        // looked up in it.
        EXPECT_STREQ(e.what(), "Unsupported Any type at 'version' for dotted get");
    }
    try
    {
        (void)manifest.AtCompoundKey("scr.components.x");
        FAIL() << "no exception";
    }
    catch (std::invalid_argument const& e)
    {
        // A bad index is reported with this bare word, which names neither the key nor the
        // element.
        EXPECT_STREQ(e.what(), "stoi");
    }
}

AnyMap OrderedSample()
{
    // The nested map is ordered as well, and the sample mixes a string, an int, a bool and a
    // vector so that each has to be rendered by its own rule inside a map.
    return AnyMap(AnyMap::ORDERED_MAP, {{"a", std::string("x")},
                                        {"b", 2},
                                        {"c", AnyMap(AnyMap::ORDERED_MAP, {{"d", true}})},
                                        {"v", std::vector<Any>{1, 2}}});
}

TEST(AnyMapTest, Text)
{
    Any const sample(OrderedSample());
    // The nested bool prints as 1 and the string without quotes, just as they do outside a map.
    EXPECT_EQ(sample.ToString(), "{a : x, b : 2, c : {d : 1}, v : [1,2]}");
    EXPECT_EQ(sample.ToJSON(), R"({"a" : "x", "b" : 2, "c" : {"d" : true}, "v" : [1,2]})");
    // The C++ form also names the kind of each map, so the literal states which container to
    // rebuild.
    EXPECT_EQ(sample.ToCPP(), "AnyMap { ORDERED_MAP, {{\"a\" , std::string(\"x\")}, {\"b\" , 2}, "
                              "{\"c\" , AnyMap { ORDERED_MAP, {{\"d\" , true}}}}, "
                              "{\"v\" , AnyVector {{1,2}}}}}");
}

TEST(AnyMapTest, IndentedText)
{
    Any const sample(OrderedSample());
    // The space of ", " stays in front of each line break.
    EXPECT_EQ(sample.ToJSON(true), "{\n"
                                   "    \"a\" : \"x\", \n"
                                   "    \"b\" : 2, \n"
                                   "    \"c\" : {\n"
                                   "        \"d\" : true\n"
                                   "    }, \n"
                                   "    \"v\" : [\n"
                                   "        1,\n"
                                   "        2\n"
                                   "    ]\n"
                                   "}");
    EXPECT_EQ(sample.ToJSON(true), sample.ToJSON(4, 4));
    // An AnyMap literal puts its entries one step deeper than `indent` and their values two.
    EXPECT_EQ(sample.ToCPP(2, 0), "AnyMap { ORDERED_MAP, {\n"
                                  "  {\"a\" , std::string(\"x\")}, \n"
                                  "  {\"b\" , 2}, \n"
                                  "  {\"c\" , AnyMap { ORDERED_MAP, {\n"
                                  "      {\"d\" , true}\n"
                                  "  }}}, \n"
                                  "  {\"v\" , AnyVector {{\n"
                                  "    1,\n"
                                  "    2\n"
                                  "  }}}\n"
                                  "}}");
    // As in JSON, true stands for increment 4 and indent 4. In the literal above, with 2 and 0,
    // the entries stand at 2 and the vector's elements at 4; the nested map is rendered at 4 and
    // so puts its own entry at 6.
    EXPECT_EQ(sample.ToCPP(true), sample.ToCPP(4, 4));
}

TEST(AnyMapTest, TextOfEmptyMapsAndOddKeys)
{
    struct Case
    {
        char const* name;
        Any value;
        std::string json;
        std::string cpp;
    } const cases[] = {
        {"unordered", Any(AnyMap(AnyMap::UNORDERED_MAP)), "{}", "AnyMap { UNORDERED_MAP, {}}"},
        {"ordered", Any(AnyMap(AnyMap::ORDERED_MAP)), "{}", "AnyMap { ORDERED_MAP, {}}"},
        {"case-insensitive", Any(AnyMap()), "{}",
         "AnyMap { UNORDERED_MAP_CASEINSENSITIVE_KEYS, {}}"},
        // Keys are quoted as they stand.
        {"quote in key", Any(AnyMap{{"q\"k", 1}}), R"({"q"k" : 1})",
         R"(AnyMap { UNORDERED_MAP_CASEINSENSITIVE_KEYS, {{"q"k" , 1}}})"},
        {"empty value", Any(AnyMap{{"k", Any()}}), R"({"k" : null})",
         R"(AnyMap { UNORDERED_MAP_CASEINSENSITIVE_KEYS, {{"k" , null}}})"},
    };
    for (auto const& c : cases)
    {
        EXPECT_EQ(c.value.ToJSON(), c.json) << c.name;
        EXPECT_EQ(c.value.ToCPP(), c.cpp) << c.name;
    }
    // An empty map gets no line breaks, even with indentation switched on.
    EXPECT_EQ(Any(AnyMap()).ToJSON(true), "{}");
    EXPECT_EQ(Any(AnyMap(AnyMap::ORDERED_MAP)).ToString(), "{}");
    // The empty value that JSON and C++ write as null makes the plain text throw.
    EXPECT_THROW(Any(AnyMap{{"k", Any()}}).ToString(), std::logic_error);
}

TEST(AnyMapTest, CaseInsensitiveHashAndEqual)
{
    cppmicroservices::detail::any_map_cihash const hash;
    cppmicroservices::detail::any_map_ciequal const equal;
    // Keys that compare equal must hash alike, or an unordered map would search the wrong bucket
    // and miss the entry.
    EXPECT_EQ(hash("Service.Ranking"), hash("service.ranking"));
    EXPECT_TRUE(equal("Service.Ranking", "SERVICE.RANKING"));
    // One key is the beginning of the other here, so a comparison that stopped at the shorter
    // length would wrongly match. The next pair has equal lengths and differs only in its last
    // letter.
    EXPECT_FALSE(equal("mode", "modes"));
    EXPECT_FALSE(equal("mode", "mods"));
}

} // namespace
