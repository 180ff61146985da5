/*
 * Implements the exception for service failures, which carries a Type beside its
 * std::runtime_error message.
 */
#include "cppmicroservices/ServiceException.h"

#include <ostream>

namespace cppmicroservices
{

ServiceException::ServiceException(std::string const& msg, Type const& type)
    : std::runtime_error(msg), type(type)
{
}

ServiceException::ServiceException(ServiceException const& o) = default;
ServiceException& ServiceException::operator=(ServiceException const& o) = default;
ServiceException::~ServiceException() = default;

ServiceException::Type ServiceException::GetType() const
{
    return type;
}

} // namespace cppmicroservices

std::ostream& operator<<(std::ostream& os, cppmicroservices::ServiceException const& exc)
{
    // The type is not printed; a caller that needs it has to ask GetType.
    return os << "ServiceException: " << exc.what();
}
