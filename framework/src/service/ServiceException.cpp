/*
 * A runtime error that carries a type code beside its message; printing gives only the message, so
 * code that needs the type must ask GetType.
 */
#include "cppmicroservices/ServiceException.h"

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

std::ostream& operator<<(std::ostream& os, ServiceException const& exc)
{
    return os << "ServiceException: " << exc.what();
}

} // namespace cppmicroservices
