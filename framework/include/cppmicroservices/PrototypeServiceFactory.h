#ifndef CPPMICROSERVICES_PROTOTYPESERVICEFACTORY_H
#define CPPMICROSERVICES_PROTOTYPESERVICEFACTORY_H

#include "cppmicroservices/ServiceFactory.h"

namespace cppmicroservices
{

/// A service factory of prototype scope: besides one object per using bundle, it makes one per
/// ServiceObjects::GetService call. Register it with the service property "service.scope" set to
/// Constants::SCOPE_PROTOTYPE.
struct PrototypeServiceFactory : public ServiceFactory
{
    InterfaceMapConstPtr GetService(Bundle const& bundle,
                                    ServiceRegistrationBase const& registration) override = 0;

    void UngetService(Bundle const& bundle, ServiceRegistrationBase const& registration,
                      InterfaceMapConstPtr const& service) override = 0;
};

} // namespace cppmicroservices

#endif // CPPMICROSERVICES_PROTOTYPESERVICEFACTORY_H
