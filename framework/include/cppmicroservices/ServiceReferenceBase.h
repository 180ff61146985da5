#ifndef CPPMICROSERVICES_SERVICEREFERENCEBASE_H
#define CPPMICROSERVICES_SERVICEREFERENCEBASE_H

#include "cppmicroservices/Any.h"

#include <functional>
#include <memory>

namespace cppmicroservices
{

class Bundle;
class ServiceRegistrationBasePrivate;

/// Untyped handle of a registered service, narrowed to one of its interfaces.
class US_Framework_EXPORT ServiceReferenceBase
{
public:
    ServiceReferenceBase(ServiceReferenceBase const& ref);
    ServiceReferenceBase(ServiceReferenceBase&& ref) noexcept;
    ServiceReferenceBase& operator=(ServiceReferenceBase const& reference);
    ServiceReferenceBase& operator=(ServiceReferenceBase&& reference) noexcept;
    ServiceReferenceBase& operator=(std::nullptr_t);
    ~ServiceReferenceBase();

    /// False when default-constructed or once the service was unregistered.
    explicit operator bool() const;

    Any GetProperty(std::string const& key) const;
    void GetPropertyKeys(std::vector<std::string>& keys) const;
    std::vector<std::string> GetPropertyKeys() const;
    Bundle GetBundle() const;
    std::vector<Bundle> GetUsingBundles() const;
    std::string GetInterfaceId() const;
    bool IsConvertibleTo(std::string const& interfaceid) const;

    /// Ordered by ranking, then by reverse service id: the greatest element is preferred.
    bool operator<(ServiceReferenceBase const& reference) const;
    bool operator==(ServiceReferenceBase const& reference) const;

private:
    // An invalid reference is made as a ServiceReference<S>; the untyped base alone is not.
    template <class S>
    friend class ServiceReference;
    friend class ServiceRegistrationBase;
    friend class ServiceRegistry;
    friend struct ServiceReferenceAccess;
    friend struct ::std::hash<ServiceReferenceBase>;

    std::size_t Hash() const;
    void SetInterfaceId(std::string const& interfaceId);

    ServiceReferenceBase();
    explicit ServiceReferenceBase(std::shared_ptr<ServiceRegistrationBasePrivate> reg,
                                  std::string interfaceId = std::string());

    std::shared_ptr<ServiceRegistrationBasePrivate> d;
    std::string interfaceId;
};

US_Framework_EXPORT std::ostream& operator<<(std::ostream& os,
                                             ServiceReferenceBase const& serviceRef);

} // namespace cppmicroservices

namespace std
{
template <>
struct hash<cppmicroservices::ServiceReferenceBase>
{
    std::size_t operator()(cppmicroservices::ServiceReferenceBase const& sr) const
    {
        return sr.Hash();
    }
};
} // namespace std

#endif
