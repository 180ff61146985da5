/*
 * A handle to one service record, which passes property changes and unregistering on to the
 * framework's ServiceRegistry. Copies share the record, so unregistering through one affects them
 * all. The record refers weakly to its framework, so these calls must lock that pointer first and
 * deal with a framework that is gone. On an empty handle they throw std::logic_error.
 */
#include "cppmicroservices/ServiceRegistrationBase.h"

#include "CoreBundleContext.h"
#include "ServiceRegistrationBasePrivate.h"

#include <stdexcept>

namespace cppmicroservices
{

namespace
{
char const* const invalidMessage = "ServiceRegistrationBase object invalid";
}

ServiceRegistrationBase::ServiceRegistrationBase() = default;
ServiceRegistrationBase::ServiceRegistrationBase(ServiceRegistrationBase const& reg) = default;
ServiceRegistrationBase::ServiceRegistrationBase(ServiceRegistrationBase&& reg) noexcept = default;
ServiceRegistrationBase&
ServiceRegistrationBase::operator=(ServiceRegistrationBase const& registration) = default;
ServiceRegistrationBase&
ServiceRegistrationBase::operator=(ServiceRegistrationBase&& registration) noexcept = default;
ServiceRegistrationBase::~ServiceRegistrationBase() = default;

ServiceRegistrationBase::ServiceRegistrationBase(std::shared_ptr<ServiceRegistrationBasePrivate> p)
    : d(std::move(p))
{
}

ServiceRegistrationBase& ServiceRegistrationBase::operator=(std::nullptr_t)
{
    d.reset();
    return *this;
}

ServiceRegistrationBase::operator bool() const
{
    return d && d->IsAvailable();
}

ServiceReferenceBase ServiceRegistrationBase::GetReference(std::string const& interfaceId) const
{
    if (!d)
    {
        throw std::logic_error(invalidMessage);
    }
    if (d->IsUnregistered())
    {
        throw std::logic_error("Service is unregistered");
    }
    // Without a named interface the first registered one is used: a service registered as A and B
    // yields a reference for A.
    std::string id =
        interfaceId.empty() && !d->interfaces.empty() ? d->interfaces.front() : interfaceId;
    return ServiceReferenceBase(d, ServiceRegistry::NormalizeInterfaceId(id));
}

void ServiceRegistrationBase::SetProperties(ServiceProperties const& properties)
{
    if (!d)
    {
        throw std::logic_error(invalidMessage);
    }
    auto core = d->core.lock();
    if (!core)
    {
        throw std::logic_error("Service is unregistered");
    }
    core->services.SetProperties(d, properties);
}

void ServiceRegistrationBase::SetProperties(ServiceProperties&& properties)
{
    // The const reference selects the other overload; passing std::move(properties) would call
    // this one again without end.
    ServiceProperties const& p = properties;
    SetProperties(p);
}

void ServiceRegistrationBase::Unregister()
{
    if (!d)
    {
        throw std::logic_error(invalidMessage);
    }
    auto core = d->core.lock();
    if (!core)
    {
        // No registry is left to do the work, so the record is closed here. Testing and clearing
        // available under one lock lets a single concurrent caller succeed while the others throw.
        // Clearing uses releases the bundles that its keys own.
        std::lock_guard<std::mutex> lock(d->mutex);
        if (!d->available)
        {
            throw std::logic_error("Service is unregistered");
        }
        d->available = false;
        d->uses.clear();
        return;
    }
    core->services.Unregister(d);
}

bool ServiceRegistrationBase::operator<(ServiceRegistrationBase const& o) const
{
    if (!d || !o.d)
    {
        // An empty handle sorts before a filled one, and two empty handles are equivalent, as
        // ordered containers require.
        return !d && o.d;
    }
    return ServiceReferenceBase(d, std::string()) < ServiceReferenceBase(o.d, std::string());
}

bool ServiceRegistrationBase::operator==(ServiceRegistrationBase const& registration) const
{
    return d == registration.d;
}

} // namespace cppmicroservices
