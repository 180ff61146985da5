#pragma once

// Manifests written as JSON in the tests, made into the AnyMap that InstallBundles takes.

#include "cppmicroservices/Any.h"
#include "cppmicroservices/AnyMap.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace dsruntime
{

// Numbers without a fraction become int, as the framework reads a manifest's.
inline cppmicroservices::Any anyFromJson(const nlohmann::json& value)
{
    if (value.is_object())
    {
        cppmicroservices::AnyMap map(cppmicroservices::AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS);
        for (auto it = value.begin(); it != value.end(); ++it)
        {
            map[it.key()] = anyFromJson(it.value());
        }
        return map;
    }
    if (value.is_array())
    {
        std::vector<cppmicroservices::Any> list;
        for (const auto& element : value)
        {
            list.push_back(anyFromJson(element));
        }
        return list;
    }
    if (value.is_boolean())
    {
        return value.get<bool>();
    }
    if (value.is_number_integer())
    {
        return value.get<int>();
    }
    if (value.is_number_float())
    {
        return value.get<double>();
    }
    if (value.is_string())
    {
        return value.get<std::string>();
    }
    return cppmicroservices::Any();
}

// The manifest of a bundle `name` without an activator whose "scr" section declares the
// components of the JSON array `components`, keyed by its name as InstallBundles wants it.
inline cppmicroservices::AnyMap scrManifest(const std::string& name, const std::string& components,
                                            const std::string& version = "2.3.4")
{
    nlohmann::json manifest = {
        {"bundle.symbolic_name", name},
        {"bundle.version", version},
        {"bundle.activator", false},
        {"scr", {{"version", 1}, {"components", nlohmann::json::parse(components)}}}};
    cppmicroservices::AnyMap keyed(cppmicroservices::AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS);
    keyed[name] = anyFromJson(manifest);
    return keyed;
}

} // namespace dsruntime
