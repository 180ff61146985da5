// ShrinkableMap and ShrinkableVector, the views the framework hands hooks: what a user can make of
// them is a default-constructed, empty view.
#include "cppmicroservices/ShrinkableMap.h"
#include "cppmicroservices/ShrinkableVector.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace
{
using cppmicroservices::ShrinkableMap;
using cppmicroservices::ShrinkableVector;

TEST(ShrinkableTest, ADefaultMapIsAnEmptyView)
{
    ShrinkableMap<std::string, int> map;
    // A const reference to the same map, so that the const overloads of find and at are tested as
    // well.
    ShrinkableMap<std::string, int> const& view = map;
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(map.size(), 0u);
    EXPECT_EQ(map.begin(), map.end());
    EXPECT_EQ(map.find("k"), map.end());
    EXPECT_EQ(view.find("k"), view.end());
    EXPECT_EQ(map.count("k"), 0u);
    // Erasing by key returns the number of entries removed, so a missing key gives 0 and no error.
    EXPECT_EQ(map.erase("k"), 0u);
    // With no entries both bounds are the end, which is also what equal_range starts with.
    EXPECT_EQ(map.lower_bound("k"), map.upper_bound("k"));
    EXPECT_EQ(map.equal_range("k").first, map.end());
    EXPECT_THROW(map.at("k"), std::out_of_range);
    EXPECT_THROW(view.at("k"), std::out_of_range);
    EXPECT_GT(map.max_size(), 0u);
    // Clearing an empty view has to be allowed.
    map.clear();
    EXPECT_TRUE(map.empty());
}

TEST(ShrinkableTest, ADefaultVectorIsAnEmptyView)
{
    ShrinkableVector<int> vector;
    // Selects the const overloads of begin, end and at.
    ShrinkableVector<int> const& view = vector;
    EXPECT_TRUE(vector.empty());
    EXPECT_EQ(vector.size(), 0u);
    EXPECT_EQ(vector.begin(), vector.end());
    EXPECT_EQ(view.begin(), view.end());
    // Erasing an empty range is valid and returns the end.
    EXPECT_EQ(vector.erase(vector.begin(), vector.end()), vector.end());
    // Index 0 is already out of range in an empty vector, and at reports that by throwing.
    EXPECT_THROW(vector.at(0), std::out_of_range);
    EXPECT_THROW(view.at(0), std::out_of_range);
    vector.clear();
    EXPECT_TRUE(vector.empty());
}

} // namespace
