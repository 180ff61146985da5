/*
 * Adds a compile-time interface type to the untyped service handle. Construction and assignment
 * from a base reference both end in Narrow, which keeps the rule that a valid ServiceReference<S>
 * carries S's interface id.
 */
#ifndef CPPMICROSERVICES_SERVICEREFERENCE_H
#define CPPMICROSERVICES_SERVICEREFERENCE_H

#include "cppmicroservices/ServiceInterface.h"
#include "cppmicroservices/ServiceReferenceBase.h"

#include <memory>
#include <type_traits>

namespace cppmicroservices
{

/// Reference narrowed to interface S; ServiceReference<void> is the untyped form.
template <class S>
class ServiceReference : public ServiceReferenceBase
{
public:
    using ServiceType = S;

    ServiceReference() : ServiceReferenceBase() {}

    ServiceReference(ServiceReferenceBase const& base) : ServiceReferenceBase(base) { Narrow(); }

    using ServiceReferenceBase::operator=;

    ServiceReference& operator=(ServiceReferenceBase const& base)
    {
        // The base assignment replaces the interface id as well, so narrowing has to follow it.
        ServiceReferenceBase::operator=(base);
        Narrow();
        return *this;
    }

    ServiceReference& operator=(std::nullptr_t)
    {
        ServiceReferenceBase::operator=(nullptr);
        return *this;
    }

private:
    // Has three outcomes: an id that already matches stays, a service that also offers S switches
    // to S's id, and otherwise the reference becomes empty without an exception. For void the id
    // is left as it came.
    void Narrow()
    {
        if constexpr (!std::is_void_v<S>)
        {
            std::string const& interfaceId = us_service_interface_iid<S>();
            if (GetInterfaceId() == interfaceId)
            {
                return;
            }
            if (this->IsConvertibleTo(interfaceId))
            {
                this->SetInterfaceId(interfaceId);
            }
            else
            {
                ServiceReferenceBase::operator=(nullptr);
            }
        }
    }
};

using ServiceReferenceU = ServiceReference<void>;

/// Recovers the reference from a pointer handed out by BundleContext::GetService.
US_Framework_EXPORT ServiceReferenceU ServiceReferenceFromService(std::shared_ptr<void> const& s);

// Constness is removed first because a pointer to const does not convert to void. The
// shared_ptr<void> argument then selects the non-template overload, so this does not call itself.
template <class T>
ServiceReference<T> ServiceReferenceFromService(std::shared_ptr<T> const& s)
{
    return ServiceReference<T>(ServiceReferenceFromService(
        std::static_pointer_cast<void>(std::const_pointer_cast<std::remove_const_t<T>>(s))));
}

} // namespace cppmicroservices

namespace std
{
template <class S>
struct hash<cppmicroservices::ServiceReference<S>>
{
    std::size_t operator()(cppmicroservices::ServiceReference<S> const& sr) const
    {
        return sr.Hash();
    }
};
} // namespace std

#endif
