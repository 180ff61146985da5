// The framework's internal hook for matching a filter against properties held outside an AnyMap.
#include "cppmicroservices/LDAPFilter.h"

#include "ldap/LDAPFilterAccess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using cppmicroservices::Any;
using cppmicroservices::LDAPFilter;

namespace
{

// The filter's key goes to the callback exactly as written. No case folding is added, so "mode"
// misses a property known as "Mode".
TEST(LDAPFilterAccessTest, UsesTheGivenLookupOnly)
{
    using cppmicroservices::detail::LDAPFilterAccess;
    Any const value(std::string("vela"));
    std::vector<std::string> asked;
    // Returns a pointer to the value, or null for a missing property. The value has to outlive the
    // match.
    auto lookup = [&](std::string const& key) -> Any const*
    {
        asked.push_back(key);
        return key == "Mode" ? &value : nullptr;
    };
    EXPECT_TRUE(LDAPFilterAccess::MatchProperties(LDAPFilter("(Mode=vela)"), lookup));
    EXPECT_FALSE(LDAPFilterAccess::MatchProperties(LDAPFilter("(mode=vela)"), lookup));
    // One lookup per filter, with no second try under another spelling.
    EXPECT_EQ(asked, (std::vector<std::string>{"Mode", "mode"}));
    asked.clear();
    EXPECT_FALSE(LDAPFilterAccess::MatchProperties(LDAPFilter(), lookup));
    // An empty filter is rejected before the callback is used.
    EXPECT_TRUE(asked.empty());
}

} // namespace
