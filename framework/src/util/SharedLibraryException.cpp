/*
 * Joins an error code and a bundle in one exception; std::system_error adds the code's own message
 * to the given text, so what() is longer than that text.
 */
#include "cppmicroservices/SharedLibraryException.h"

#include "cppmicroservices/Bundle.h"

#include <utility>

namespace cppmicroservices
{

SharedLibraryException::SharedLibraryException(std::error_code ec, std::string const& what,
                                               Bundle origin)
    : std::system_error(ec, what), origin(std::make_shared<Bundle const>(std::move(origin)))
{
}

SharedLibraryException::~SharedLibraryException() = default;

Bundle SharedLibraryException::GetBundle() const
{
    return *origin;
}

} // namespace cppmicroservices
