/*
 * Pairs a runtime_error message with the Bundle given at construction, which GetBundle returns by
 * value, so callers get their own copy.
 */
#include "cppmicroservices/SecurityException.h"

#include <utility>

namespace cppmicroservices
{

SecurityException::SecurityException(std::string what, Bundle origin)
    : std::runtime_error(std::move(what)), origin(std::move(origin))
{
}

SecurityException::~SecurityException() = default;

Bundle SecurityException::GetBundle() const
{
    return origin;
}

} // namespace cppmicroservices
