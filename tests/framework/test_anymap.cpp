/*
 * Pins down AnyMap, one map interface over three kinds of storage: ordered, unordered, and
 * unordered with case-insensitive keys. The kind is fixed by the constructor used and then decides
 * key lookup, iteration order, equality and the name printed by ToCPP, so several tests loop over
 * the kinds. Other tests follow dotted keys through nested maps and vectors, and compare exact
 * text after wrapping the map in an Any. ManifestLike and OrderedSample build a fresh map on each
 * call, so tests share no state.
 */
#include "cppmicroservices/AnyMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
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

static_assert(std::is_nothrow_move_constructible_v<AnyMap>);
// An any_map has to be told its kind; AnyMap adds the default constructor, which picks the
// case-insensitive one.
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
    // This finds the entry made as "key" and replaces its value, 1 by 2, but not its stored
    // spelling. The size stays 1 and iteration still yields "key".
    map["KEY"] = 2;
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->first, "key");
    EXPECT_EQ(any_cast<int>(map.find("Key")->second), 2);
    EXPECT_EQ(map.erase("KEY"), 1u);
    EXPECT_TRUE(map.empty());
}

TEST(AnyMapTest, CaseSensitiveKindsDistinguishSpellings)
{
    for (auto type : {AnyMap::ORDERED_MAP, AnyMap::UNORDERED_MAP})
    {
        AnyMap map(type, {{"key", Any(1)}});
        // The kind is streamed as a number so that a failure tells which pass of the loop it came
        // from.
        EXPECT_EQ(map.count("KEY"), 0u) << int(type);
        EXPECT_THROW(map.at("KEY"), std::out_of_range) << int(type);
        EXPECT_EQ(map.find("KEY"), map.end()) << int(type);
    }
}

TEST(AnyMapTest, ConstructorsSetTheMapType)
{
    struct Case
    {
        AnyMap map;
        AnyMap::map_type expected;
    };
    // The kind comes from an explicit argument or from the container type handed in: std::map
    // gives ordered, std::unordered_map gives unordered, and the case-insensitive map keeps its
    // own kind. With neither, as in the first two rows, the result is case-insensitive.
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
        // Copying and moving must carry the kind along; a copy that fell back to the default kind
        // would look up keys by other rules and compare unequal to its source.
        AnyMap copy(c.map);
        EXPECT_EQ(copy.GetType(), c.expected);
        EXPECT_EQ(copy, c.map);
        AnyMap moved(std::move(copy));
        EXPECT_EQ(moved.GetType(), c.expected);
    }
}

TEST(AnyMapTest, EqualityNeedsTheSameMapType)
{
    // Holds the same single entry as `unordered`, so the kind is the one difference when the two
    // are compared.
    AnyMap const ci{{"a", Any(1)}};
    AnyMap const unordered(std::unordered_map<std::string, Any>{{"a", Any(1)}});
    AnyMap const unordered2(std::unordered_map<std::string, Any>{{"a", Any(1)}});
    AnyMap const otherValue(std::unordered_map<std::string, Any>{{"a", Any(2)}});
    // 1L has the same numeric value as the 1 in `unordered`, but Any equality also needs the same
    // type, so the maps differ.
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
        auto first = map.insert({"k", Any(1)});
        EXPECT_TRUE(first.second);
        EXPECT_EQ(first.first->first, "k");
        // The key is taken, so the flag in the returned pair is false and the value 2 is dropped.
        // The emplace of 3 below is refused in the same way, and "k" still holds 1.
        auto second = map.insert({"k", Any(2)});
        EXPECT_FALSE(second.second);
        auto third = map.emplace("k", Any(3));
        EXPECT_FALSE(third.second);
        EXPECT_EQ(any_cast<int>(map.at("k")), 1);
        // Emplace also accepts a bare value and builds the Any from it.
        auto fourth = map.emplace("j", 4);
        EXPECT_TRUE(fourth.second);
        EXPECT_EQ(any_cast<int>(fourth.first->second), 4);
        // Reading a missing key with operator[] inserts an empty Any. That is why the size below
        // is 3: "k", "j" and "new".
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
        // The keys are given out of order so that the sorted check below proves something. The
        // values add up to 3 + 1 + 2 = 6, which would be missed if an entry were skipped or
        // visited twice.
        AnyMap map(type, {{"c", Any(3)}, {"a", Any(1)}, {"b", Any(2)}});
        std::vector<std::string> keys;
        int sum = 0;
        for (auto it = map.begin(); it != map.end(); ++it)
        {
            keys.push_back(it->first);
            sum += any_cast<int>(it->second);
            // Done after the value has been added to the sum; the const loop below then expects to
            // read 0 from each entry.
            it->second = 0; // mutable through the non-const iterator
        }
        EXPECT_EQ(sum, 6);
        // The unordered kinds promise no particular order, so the key sequence is checked for the
        // ordered kind alone.
        if (type == AnyMap::ORDERED_MAP)
        {
            EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c"}));
        }
        AnyMap const& constMap = map;
        for (auto const& entry : constMap)
        {
            EXPECT_EQ(any_cast<int>(entry.second), 0);
        }
        // A mutable iterator must convert to a const one and compare equal to it, as with standard
        // containers.
        any_map::const_iterator converted = map.begin();
        EXPECT_EQ(converted, constMap.cbegin());
        // Post-increment hands back the old position, so `post` still equals begin() after
        // `converted` has advanced.
        auto post = converted++;
        EXPECT_EQ(post, constMap.begin());
    }
}

TEST(AnyMapTest, DefaultConstructedIteratorsThrow)
{
    // These belong to no map. Using such an iterator is undefined for standard containers, but
    // here it must raise std::logic_error.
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
    // Both brace lists create case-insensitive maps, so "B" and "C" find "b" and "c". The inner
    // map is a temporary copy that lives until the end of the full expression, and the string is
    // copied out before then.
    EXPECT_EQ(any_cast<std::string>(any_cast<AnyMap>(map.at("B")).at("C")), "d");
}

// What a parsed manifest looks like.
AnyMap ManifestLike()
{
    // Each entry serves a lookup case below: a key that itself contains a dot, nested maps around
    // a vector, and a std::map, which is a different type from AnyMap. The brace lists make
    // case-insensitive maps on each level, which lets "SCR.Components.1.NAME" resolve.
    return AnyMap{
        {"bundle.symbolic_name", std::string("sample")},
        {"scr", AnyMap{{"version", 1},
                       {"components", std::vector<Any>{AnyMap{{"name", std::string("first")}},
                                                       AnyMap{{"name", std::string("second")}}}}}},
        {"plain", std::map<std::string, Any>{{"x", Any(1)}}},
    };
}

TEST(AnyMapTest, AtCompoundKeyWalksMapsAndVectors)
{
    AnyMap const manifest = ManifestLike();
    struct Found
    {
        std::string key;
        std::string expected;
    };
    // The key is split at the dots; each part is a key when the current value is an AnyMap and an
    // index when it is a vector. Negative indexes count from the end: with two components, -1 is
    // element 1 ("second") and -2 is element 0 ("first").
    Found const found[] = {
        {"scr.components.0.name", "first"},
        {"SCR.Components.1.NAME", "second"},
        {"scr.components.-1.name", "second"},
        {"scr.components.-2.name", "first"},
    };
    for (auto const& f : found)
    {
        EXPECT_EQ(any_cast<std::string>(manifest.AtCompoundKey(f.key)), f.expected) << f.key;
    }
    EXPECT_EQ(any_cast<int>(manifest.AtCompoundKey("scr.version")), 1);

    struct Failing
    {
        std::string key;
        // True where a part is well formed but names nothing: an absent key or an index beyond the
        // vector. False where a part is no integer, or the value reached cannot be descended into.
        bool outOfRange; // else invalid_argument
    };
    // With two components, 2 and -3 are the first indexes out of range on either side. The very
    // long index does not fit a 64-bit integer and must be reported as out of range, not as
    // malformed. A trailing dot leaves an empty last part, which is no integer. In "scr.version.x"
    // the walk arrives at the int 1 with a part still left.
    Failing const failing[] = {
        {"missing", true},
        {"bundle.symbolic_name", true}, // dotted keys are always split
        {"scr.missing", true},
        {"scr.components.2.name", true},
        {"scr.components.-3.name", true},
        {"scr.components.99999999999999999999999", true},
        {"scr.components.0.missing", true},
        {"scr.components.first", false},
        {"scr.components.1x", false},
        {"scr.components.", false},
        {"scr.version.x", false},
        {"plain.x", false}, // std::map values are not descended into
    };
    for (auto const& f : failing)
    {
        if (f.outOfRange)
        {
            EXPECT_THROW(manifest.AtCompoundKey(f.key), std::out_of_range) << f.key;
        }
        else
        {
            EXPECT_THROW(manifest.AtCompoundKey(f.key), std::invalid_argument) << f.key;
        }
        // The overload with a default turns both kinds of failure into the fallback value, so it
        // throws for none of these keys.
        Any const fallback = manifest.AtCompoundKey(f.key, Any(std::string("default")));
        EXPECT_EQ(any_cast<std::string>(fallback), "default") << f.key;
    }
    // The default is an int on purpose: if it were returned for a key that exists, the cast to
    // std::string would throw.
    EXPECT_EQ(any_cast<std::string>(manifest.AtCompoundKey("scr.components.0.name", Any(0))),
              "first");
}

AnyMap OrderedSample()
{
    // Both maps are ordered, since the tests compare whole strings and the unordered kinds
    // guarantee no order of entries.
    return AnyMap(AnyMap::ORDERED_MAP, {{"a", std::string("x")},
                                        {"b", 2},
                                        {"c", AnyMap(AnyMap::ORDERED_MAP, {{"d", true}})},
                                        {"v", std::vector<Any>{1, 2}}});
}

TEST(AnyMapTest, Text)
{
    Any const sample(OrderedSample());
    EXPECT_EQ(sample.ToString(), "{a : x, b : 2, c : {d : 1}, v : [1,2]}");
    EXPECT_EQ(sample.ToJSON(), R"({"a" : "x", "b" : 2, "c" : {"d" : true}, "v" : [1,2]})");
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
    EXPECT_EQ(sample.ToCPP(true), sample.ToCPP(4, 4));
}

TEST(AnyMapTest, TextOfEmptyMapsAndOddKeys)
{
    // No map here has more than one entry, so the text is predictable for the unordered kinds as
    // well. ToCPP names the kind, whereas the JSON of an empty map is the same for the three.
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
         R"(AnyMap { UNORDERED_MAP_CASEINSENSITIVE_KEYS, {{"k" , Any()}}})"},
    };
    for (auto const& c : cases)
    {
        EXPECT_EQ(c.value.ToJSON(), c.json) << c.name;
        EXPECT_EQ(c.value.ToCPP(), c.cpp) << c.name;
    }
    EXPECT_EQ(Any(AnyMap()).ToJSON(true), "{}");
    EXPECT_EQ(Any(AnyMap(AnyMap::ORDERED_MAP)).ToString(), "{}");
    // The empty value that JSON renders as null makes ToString throw, just as it does inside a
    // vector or a std::map.
    EXPECT_THROW(Any(AnyMap{{"k", Any()}}).ToString(), std::logic_error);
}

// Unlike the library, whose moved-from map crashes on any use but destruction, GetType and
// assignment, a moved-from AnyMap here is a valid empty map of its kind; so this runs only
// against our framework.
#if defined(VELA_OWN_CPPMICROSERVICES)
TEST(AnyMapTest, MovedFromMapStaysUsable)
{
    for (auto type : {AnyMap::ORDERED_MAP, AnyMap::UNORDERED_MAP})
    {
        AnyMap source(type, {{"k", 1}});
        AnyMap target(std::move(source));
        EXPECT_EQ(target.size(), 1u);
        // NOLINTBEGIN(bugprone-use-after-move): the state after a move is what is tested
        EXPECT_EQ(source.GetType(), type);
        // The entry went to `target`, so the source must answer as an empty map while keeping its
        // kind.
        EXPECT_EQ(source.size(), 0u);
        EXPECT_EQ(source.count("k"), 0u);
        // Assigning a new map must bring the source back into full use, with lookups working on
        // the new entry.
        source = AnyMap(type, {{"n", 2}});
        // NOLINTEND(bugprone-use-after-move)
        EXPECT_EQ(any_cast<int>(source.at("n")), 2);
    }
}
#endif

TEST(AnyMapTest, CaseInsensitiveHashAndEqual)
{
    cppmicroservices::detail::any_map_cihash const hash;
    cppmicroservices::detail::any_map_ciequal const equal;
    // Keys that compare equal must hash equally, or a lookup in another spelling would search the
    // wrong bucket and miss the entry.
    EXPECT_EQ(hash("Service.Ranking"), hash("service.ranking"));
    EXPECT_TRUE(equal("Service.Ranking", "SERVICE.RANKING"));
    // One key is a prefix of the other, so lengths must count; the pair below has equal lengths
    // and differs in the last character.
    EXPECT_FALSE(equal("mode", "modes"));
    EXPECT_FALSE(equal("mode", "mods"));
}

} // namespace
