/*
 * A runtime error that carries a bundle behind a shared pointer, so copying the exception does not
 * copy the Bundle.
 */
#include "cppmicroservices/SecurityException.h"

#include "cppmicroservices/Bundle.h"

#include <utility>

namespace cppmicroservices
{

// Inside the initializers, origin means the parameter.
SecurityException::SecurityException(std::string const& what, Bundle origin)
    : std::runtime_error(what), origin(std::make_shared<Bundle const>(std::move(origin)))
{
}

SecurityException::~SecurityException() = default;

Bundle SecurityException::GetBundle() const
{
    return *origin;
}

} // namespace cppmicroservices
