#ifndef CPPMICROSERVICES_SERVICEREGISTRATIONBASE_H
#define CPPMICROSERVICES_SERVICEREGISTRATIONBASE_H

#include "cppmicroservices/ServiceProperties.h"
#include "cppmicroservices/ServiceReference.h"

#include <functional>
#include <utility>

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

private:
    friend class ServiceRegistry;
    friend struct ServiceRegistrationAccess;
    template <class I1, class... Interfaces>
    friend class ServiceRegistration;
    friend struct ::std::hash<ServiceRegistrationBase>;

    // Protected, so an empty handle is made through a derived class such as
    // ServiceRegistration<void>.
    ServiceRegistrationBase();

    // Private and explicit: a handle to real registration state can be made just by the friends
    // above, not by an accidental conversion.
    explicit ServiceRegistrationBase(
        std::shared_ptr<ServiceRegistrationBasePrivate> registrationPrivate);

    std::shared_ptr<ServiceRegistrationBasePrivate> d;
};

US_Framework_EXPORT std::ostream& operator<<(std::ostream& os, ServiceRegistrationBase const& reg);

} // namespace cppmicroservices

// Registrations of the same service hash alike.
US_HASH_FUNCTION_BEGIN(cppmicroservices::ServiceRegistrationBase)
return std::hash<std::shared_ptr<cppmicroservices::ServiceRegistrationBasePrivate>>()(arg.d);
US_HASH_FUNCTION_END

#endif
