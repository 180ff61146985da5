/*
 * Gives access to one service through a stored bundle context and reference. The base class works
 * on untyped pointers; the templates inherit it privately and add the casts, so users see typed
 * methods alone. BundleContext is the friend that builds these objects.
 */
#ifndef CPPMICROSERVICES_SERVICEOBJECTS_H
#define CPPMICROSERVICES_SERVICEOBJECTS_H

#include "cppmicroservices/GlobalConfig.h"
#include "cppmicroservices/ServiceInterface.h"
#include "cppmicroservices/ServiceReference.h"

#include <memory>

namespace cppmicroservices
{

class BundleContextPrivate;

/// Untyped part of ServiceObjects; every GetService call goes through the registry.
class US_Framework_EXPORT ServiceObjectsBase
{
public:
    ServiceObjectsBase(ServiceObjectsBase const&);
    ServiceObjectsBase(ServiceObjectsBase&&) noexcept;
    ServiceObjectsBase& operator=(ServiceObjectsBase const&);
    ServiceObjectsBase& operator=(ServiceObjectsBase&&) noexcept;
    ~ServiceObjectsBase();

protected:
    ServiceObjectsBase(std::shared_ptr<BundleContextPrivate> const& context,
                       ServiceReferenceBase const& reference);

    std::shared_ptr<void> GetService() const;
    InterfaceMapConstPtr GetServiceInterfaceMap() const;
    ServiceReferenceBase GetReference() const;

private:
    std::shared_ptr<BundleContextPrivate> context;
    ServiceReferenceBase reference;
};

template <class S>
class ServiceObjects : private ServiceObjectsBase
{
public:
    std::shared_ptr<S> GetService() const
    {
        // The cast from void is valid because the map entry was made from a shared_ptr<S> under
        // S's id; a pointer to another base of the same object could have a different address.
        return std::static_pointer_cast<S>(ServiceObjectsBase::GetService());
    }

    ServiceReference<S> GetServiceReference() const
    {
        // Converting to ServiceReference<S> narrows again, so the result is empty if the service
        // does not offer S.
        return ServiceReference<S>(ServiceObjectsBase::GetReference());
    }

private:
    friend class BundleContext;

    ServiceObjects(std::shared_ptr<BundleContextPrivate> const& context,
                   ServiceReference<S> const& reference)
        : ServiceObjectsBase(context, reference)
    {
    }
};

// With no single type to cast to, this form hands out the whole interface map, from which
// ExtractInterface picks an entry.
template <>
class ServiceObjects<void> : private ServiceObjectsBase
{
public:
    InterfaceMapConstPtr GetService() const { return ServiceObjectsBase::GetServiceInterfaceMap(); }

    ServiceReferenceU GetServiceReference() const
    {
        return ServiceReferenceU(ServiceObjectsBase::GetReference());
    }

private:
    friend class BundleContext;

    ServiceObjects(std::shared_ptr<BundleContextPrivate> const& context,
                   ServiceReferenceU const& reference)
        : ServiceObjectsBase(context, reference)
    {
    }
};

} // namespace cppmicroservices

#endif
