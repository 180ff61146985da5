#ifndef CPPMICROSERVICES_SERVICEOBJECTS_H
#define CPPMICROSERVICES_SERVICEOBJECTS_H

#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/FrameworkExport.h"
#include "cppmicroservices/PrototypeServiceFactory.h"
#include "cppmicroservices/ServiceReference.h"

#include <memory>
#include <utility>

namespace cppmicroservices
{

class BundleContextPrivate;

/// Untyped part of ServiceObjects; every GetService call goes through the registry. Move-only,
/// as a handle of the objects it hands out.
class US_Framework_EXPORT ServiceObjectsBase
{
public:
    ServiceObjectsBase(ServiceObjectsBase const&) = delete;
    ServiceObjectsBase& operator=(ServiceObjectsBase const&) = delete;
    ServiceObjectsBase(ServiceObjectsBase&&) noexcept;
    ServiceObjectsBase& operator=(ServiceObjectsBase&&) noexcept;

protected:
    ServiceObjectsBase(std::shared_ptr<BundleContextPrivate> const& context,
                       ServiceReferenceBase const& reference);
    ~ServiceObjectsBase();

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
    ServiceObjects(ServiceObjects const&) = delete;
    ServiceObjects& operator=(ServiceObjects const&) = delete;
    // Not noexcept, as the library declares them.
    // NOLINTBEGIN(performance-noexcept-move-constructor)
    ServiceObjects(ServiceObjects&& other) : ServiceObjectsBase(std::move(other)) {}
    ServiceObjects& operator=(ServiceObjects&& other)
    {
        ServiceObjectsBase::operator=(std::move(other));
        return *this;
    }
    // NOLINTEND(performance-noexcept-move-constructor)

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

template <>
class US_Framework_EXPORT ServiceObjects<void> : private ServiceObjectsBase
{
public:
    ServiceObjects(ServiceObjects const&) = delete;
    ServiceObjects& operator=(ServiceObjects const&) = delete;
    ServiceObjects(ServiceObjects&& other) noexcept;
    ServiceObjects& operator=(ServiceObjects&& other) noexcept;

    InterfaceMapConstPtr GetService() const;
    ServiceReferenceU GetServiceReference() const;

private:
    friend class BundleContext;

    ServiceObjects(std::shared_ptr<BundleContextPrivate> const& context,
                   ServiceReferenceU const& reference);
};

} // namespace cppmicroservices

#endif
