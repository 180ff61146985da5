/*
 * Renders a property map as one line of text that does not depend on the map's iteration order.
 */
#include "Render.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace hoststub::render
{

std::string properties(const cppmicroservices::AnyMap& properties)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    pairs.reserve(properties.size());
    for (const auto& entry : properties)
    {
        pairs.emplace_back(entry.first, entry.second.ToStringNoExcept());
    }
    // An AnyMap may be unordered, so sorting makes equal maps render alike: b=2 and a=1 give
    // "a=1;b=2".
    std::sort(pairs.begin(), pairs.end());
    std::string text;
    for (const auto& [key, value] : pairs)
    {
        if (!text.empty())
        {
            text += ';';
        }
        text += key;
        text += '=';
        text += value;
    }
    return text;
}

} // namespace hoststub::render
