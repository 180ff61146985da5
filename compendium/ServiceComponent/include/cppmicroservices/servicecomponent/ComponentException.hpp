#ifndef CPPMICROSERVICES_SERVICECOMPONENT_COMPONENTEXCEPTION_HPP
#define CPPMICROSERVICES_SERVICECOMPONENT_COMPONENTEXCEPTION_HPP

#include "cppmicroservices/servicecomponent/ServiceComponentExport.h"

#include <stdexcept>
#include <string>

namespace cppmicroservices::service::component
{

// A failure of the component runtime, e.g. a lookup on an invalidated component context.
class US_ServiceComponent_EXPORT ComponentException final : public std::runtime_error
{
public:
    explicit ComponentException(std::string const& message);
    explicit ComponentException(char const* message);
    virtual ~ComponentException() noexcept;
};

} // namespace cppmicroservices::service::component

#endif // CPPMICROSERVICES_SERVICECOMPONENT_COMPONENTEXCEPTION_HPP
