#ifndef CPPMICROSERVICES_SERVICEREFERENCE_H
#define CPPMICROSERVICES_SERVICEREFERENCE_H

#include "cppmicroservices/ServiceInterface.h"
#include "cppmicroservices/ServiceReferenceBase.h"

namespace cppmicroservices
{

/// Reference narrowed to interface S: constructed or assigned from a reference that does not
/// provide S, it becomes invalid.
template <class S>
class ServiceReference : public ServiceReferenceBase
{
public:
    using ServiceType = S;

    ServiceReference() : ServiceReferenceBase() {}
    ServiceReference(ServiceReference const&) = default;
    ServiceReference& operator=(ServiceReference const&) = default;

    ServiceReference(ServiceReferenceBase const& base) : ServiceReferenceBase(base) { Narrow(); }

    using ServiceReferenceBase::operator=;

    ServiceReference& operator=(ServiceReferenceBase const& base)
    {
        // The base assignment replaces the interface id as well, so narrowing has to follow it.
        ServiceReferenceBase::operator=(base);
        Narrow();
        return *this;
    }

    using ServiceReferenceBase::operator==;
    using ServiceReferenceBase::Hash;

private:
    void Narrow()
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
};

/// The untyped reference: any registered service, under whatever interface it was looked up by.
template <>
class ServiceReference<void> : public ServiceReferenceBase
{
public:
    ServiceReference() : ServiceReferenceBase() {}
    ServiceReference(ServiceReference const&) = default;
    ServiceReference& operator=(ServiceReference const&) = default;
    ServiceReference(ServiceReferenceBase const& base) : ServiceReferenceBase(base) {}

    using ServiceReferenceBase::operator=;
    using ServiceReferenceBase::operator==;
    using ServiceReferenceBase::Hash;

    using ServiceType = void;
};

using ServiceReferenceU = ServiceReference<void>;

/// Recovers the reference from a pointer handed out by BundleContext::GetService.
US_Framework_EXPORT ServiceReferenceU ServiceReferenceFromService(std::shared_ptr<void> const& s);

template <class T, class U = T>
ServiceReference<U> ServiceReferenceFromService(std::shared_ptr<T> const& s)
{
    return ServiceReference<U>(ServiceReferenceFromService(std::static_pointer_cast<void>(s)));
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
