/*
 * Passes the framework's requests for a component's service object, and its release, on to the
 * component configuration, as long as the weak pointer to that can still be locked.
 */
#include "manager/ComponentServiceFactory.h"

namespace cppmicroservices::ds
{

ComponentServiceFactory::ComponentServiceFactory(std::weak_ptr<ComponentServiceProvider> p)
    : provider(std::move(p))
{
}

InterfaceMapConstPtr ComponentServiceFactory::GetService(Bundle const&,
                                                         ServiceRegistrationBase const&)
{
    if (auto p = provider.lock())
    {
        return p->GetComponentService();
    }
    // Only a vanished provider gives null here; what the provider throws passes through.
    return nullptr;
}

void ComponentServiceFactory::UngetService(Bundle const&, ServiceRegistrationBase const&,
                                           InterfaceMapConstPtr const& service)
{
    if (auto p = provider.lock())
    {
        p->UngetComponentService(service);
    }
}

} // namespace cppmicroservices::ds
