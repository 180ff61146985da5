#ifndef CPPMICROSERVICES_SERVICEFACTORY_H
#define CPPMICROSERVICES_SERVICEFACTORY_H

#include "cppmicroservices/ServiceInterface.h"
#include "cppmicroservices/ServiceRegistration.h"

namespace cppmicroservices
{

class Bundle;

// Creates service objects per using bundle. Registered through MakeInterfaceMap(factory).
class ServiceFactory
{
public:
    virtual ~ServiceFactory() = default;

    // The returned map must contain every interface id the service was registered under.
    virtual InterfaceMapConstPtr GetService(Bundle const& bundle,
                                            ServiceRegistrationBase const& registration) = 0;

    virtual void UngetService(Bundle const& bundle, ServiceRegistrationBase const& registration,
                              InterfaceMapConstPtr const& service) = 0;
};

} // namespace cppmicroservices

#endif // CPPMICROSERVICES_SERVICEFACTORY_H
