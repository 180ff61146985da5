/*
 * Pairs an error code and message, which std::system_error combines into what(), with the Bundle
 * given at construction; GetBundle returns a copy.
 */
#include "cppmicroservices/SharedLibraryException.h"

#include <utility>

namespace cppmicroservices
{

SharedLibraryException::SharedLibraryException(std::error_code ec, std::string what, Bundle origin)
    : std::system_error(ec, what), origin(std::move(origin))
{
}

SharedLibraryException::~SharedLibraryException() = default;

Bundle SharedLibraryException::GetBundle() const
{
    return origin;
}

} // namespace cppmicroservices
