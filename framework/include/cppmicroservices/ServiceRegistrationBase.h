/*
 * Declares the untyped handle through which the registering side obtains references, changes
 * properties and unregisters a service. The handle holds a shared pointer to the registration's
 * private state, and the typed ServiceRegistration templates build on it.
 */
#ifndef CPPMICROSERVICES_SERVICEREGISTRATIONBASE_H
#define CPPMICROSERVICES_SERVICEREGISTRATIONBASE_H

#include "cppmicroservices/GlobalConfig.h"
#include "cppmicroservices/ServiceProperties.h"
#include "cppmicroservices/ServiceReference.h"

#include <cstddef>
#include <memory>
#include <string>

namespace cppmicroservices
{

class ServiceRegistrationBasePrivate;

/// Handle of one registration, kept by the registering side.
class US_Framework_EXPORT ServiceRegistrationBase
{
public:
    ServiceRegistrationBase(ServiceRegistrationBase const& reg);
    ServiceRegistrationBase(ServiceRegistrationBase&& reg) noexcept;
    ServiceRegistrationBase& operator=(ServiceRegistrationBase const& registration);
    ServiceRegistrationBase& operator=(ServiceRegistrationBase&& registration) noexcept;
    ServiceRegistrationBase& operator=(std::nullptr_t);
    ~ServiceRegistrationBase();

    explicit operator bool() const;

    // The default is an empty id, meaning that no particular interface is named.
    ServiceReferenceBase GetReference(std::string const& interfaceId = std::string()) const;

    void SetProperties(ServiceProperties const& properties);
    void SetProperties(ServiceProperties&& properties);

    void Unregister();

    bool operator<(ServiceRegistrationBase const& o) const;
    bool operator==(ServiceRegistrationBase const& registration) const;
    bool operator!=(ServiceRegistrationBase const& registration) const
    {
        return !(*this == registration);
    }

protected:
    // Protected, so an empty handle is made through a derived class such as
    // ServiceRegistration<void>.
    ServiceRegistrationBase();

private:
    friend class ServiceRegistry;
    friend struct ServiceRegistrationAccess;

    // Private and explicit: a handle to real registration state can be made just by the friends
    // above, not by an accidental conversion.
    explicit ServiceRegistrationBase(
        std::shared_ptr<ServiceRegistrationBasePrivate> registrationPrivate);

    std::shared_ptr<ServiceRegistrationBasePrivate> d;
};

} // namespace cppmicroservices

#endif
