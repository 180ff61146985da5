#include "cppmicroservices/ServiceRegistrationBase.h"

#include "bundle/CoreBundleContext.h"
#include "service/ServiceRegistrationBasePrivate.h"

#include <ostream>
#include <stdexcept>

namespace cppmicroservices
{

namespace
{
char const* const invalidMessage = "ServiceRegistrationBase object invalid";

// Handles are counted: once the framework stopped, a reference is valid only while a handle of
// its registration is held.
void Hold(std::shared_ptr<ServiceRegistrationBasePrivate> const& d)
{
    if (d)
    {
        d->handles.fetch_add(1);
    }
}

void Drop(std::shared_ptr<ServiceRegistrationBasePrivate> const& d)
{
    if (d)
    {
        d->handles.fetch_sub(1);
    }
}

// The framework of a registration that can still be changed.
std::shared_ptr<CoreBundleContext> CoreOf(std::shared_ptr<ServiceRegistrationBasePrivate> const& d)
{
    if (!d)
    {
        throw std::logic_error(invalidMessage);
    }
    // The returned pointer keeps the framework context alive during the caller's registry call.
    auto core = d->core.lock();
    if (!core)
    {
        throw std::logic_error("Service is unregistered");
    }
    return core;
}
} // namespace

ServiceRegistrationBase::ServiceRegistrationBase() = default;

ServiceRegistrationBase::ServiceRegistrationBase(ServiceRegistrationBase const& reg) : d(reg.d)
{
    Hold(d);
}

// The source is left empty, so its count passes to this handle and its destructor drops nothing.
ServiceRegistrationBase::ServiceRegistrationBase(ServiceRegistrationBase&& reg) noexcept
    : d(std::move(reg.d))
{
}

ServiceRegistrationBase&
ServiceRegistrationBase::operator=(ServiceRegistrationBase const& registration)
{
    if (this == &registration)
    {
        return *this;
    }
    auto next = registration.d;
    Hold(next);
    Drop(d);
    d = std::move(next);
    return *this;
}

ServiceRegistrationBase&
ServiceRegistrationBase::operator=(ServiceRegistrationBase&& registration) noexcept
{
    // A self-move would otherwise drop a count that the handle still needs.
    if (this != &registration)
    {
        Drop(d);
        d = std::move(registration.d);
    }
    return *this;
}

ServiceRegistrationBase::~ServiceRegistrationBase()
{
    Drop(d);
}

ServiceRegistrationBase::ServiceRegistrationBase(std::shared_ptr<ServiceRegistrationBasePrivate> p)
    : d(std::move(p))
{
    Hold(d);
}

ServiceRegistrationBase& ServiceRegistrationBase::operator=(std::nullptr_t)
{
    // Drop reads `d`, so it must run before the reset; the destructor then finds nothing to count.
    Drop(d);
    d.reset();
    return *this;
}

ServiceRegistrationBase::operator bool() const
{
    // Valid while it refers to a registration, also an unregistered one, as in the library.
    return d != nullptr;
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
    // An empty id gives the untyped reference: GetService on it yields the first entry of the
    // service's interface map.
    return ServiceReferenceBase(d, ServiceRegistry::NormalizeInterfaceId(interfaceId));
}

void ServiceRegistrationBase::SetProperties(ServiceProperties const& properties)
{
    auto core = CoreOf(d);
    core->services.SetProperties(d, ServiceRegistry::BuildProperties(properties));
}

void ServiceRegistrationBase::SetProperties(ServiceProperties&& properties)
{
    // Checked before the map is moved from, so a throw here leaves the caller's properties intact.
    auto core = CoreOf(d);
    // The caller gave its map away: its keys and values move into the registration.
    core->services.SetProperties(d, ServiceRegistry::BuildProperties(std::move(properties)));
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
        std::lock_guard<std::mutex> lock(d->mutex);
        if (!d->available)
        {
            throw std::logic_error("Service is unregistered");
        }
        d->available = false;
        d->TakeUses();
        return;
    }
    core->services.Unregister(d);
}

bool ServiceRegistrationBase::operator<(ServiceRegistrationBase const& o) const
{
    if (!d || !o.d)
    {
        return !d && o.d;
    }
    // Temporary references lend their order by ranking and id; the empty interface id plays no
    // part in it.
    return ServiceReferenceBase(d, std::string()) < ServiceReferenceBase(o.d, std::string());
}

bool ServiceRegistrationBase::operator==(ServiceRegistrationBase const& registration) const
{
    return d == registration.d;
}

std::ostream& operator<<(std::ostream& os, ServiceRegistrationBase const&)
{
    return os << "cppmicroservices::ServiceRegistrationBase object";
}

} // namespace cppmicroservices
