#pragma once

#include <cppmicroservices/AnyMap.h>

#include <memory>
#include <string>

// How the common library writes its arguments into the journal.
namespace hoststub::render
{

// "key=value" pairs sorted by key, joined with ";".
std::string properties(const cppmicroservices::AnyMap& properties);

template <typename T>
std::string admin(const std::shared_ptr<T>& admin)
{
    return admin ? "admin" : "null";
}

inline std::string flag(bool value)
{
    return value ? "true" : "false";
}

} // namespace hoststub::render
