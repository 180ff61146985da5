#include "cppmicroservices/ServiceObjects.h"

#include "bundle/BundleContextPrivate.h"
#include "bundle/CoreBundleContext.h"

namespace cppmicroservices
{

ServiceObjectsBase::ServiceObjectsBase(std::shared_ptr<BundleContextPrivate> const& c,
                                       ServiceReferenceBase const& r)
    : context(c), reference(r)
{
}

ServiceObjectsBase::ServiceObjectsBase(ServiceObjectsBase&&) noexcept = default;
ServiceObjectsBase& ServiceObjectsBase::operator=(ServiceObjectsBase&&) noexcept = default;
ServiceObjectsBase::~ServiceObjectsBase() = default;

std::shared_ptr<void> ServiceObjectsBase::GetService() const
{
    if (!reference)
    {
        return nullptr;
    }
    auto core = context->CheckedCore();
    // A prototype makes an object of its own for each call.
    return core->services.GetService(context->CheckedBundle(), reference, true);
}

InterfaceMapConstPtr ServiceObjectsBase::GetServiceInterfaceMap() const
{
    if (!reference)
    {
        return nullptr;
    }
    auto core = context->CheckedCore();
    return core->services.GetServiceMap(context->CheckedBundle(), reference, true);
}

ServiceReferenceBase ServiceObjectsBase::GetReference() const
{
    return reference;
}

ServiceObjects<void>::ServiceObjects(std::shared_ptr<BundleContextPrivate> const& context,
                                     ServiceReferenceU const& reference)
    : ServiceObjectsBase(context, reference)
{
}

ServiceObjects<void>::ServiceObjects(ServiceObjects&& other) noexcept = default;
ServiceObjects<void>& ServiceObjects<void>::operator=(ServiceObjects&& other) noexcept = default;

InterfaceMapConstPtr ServiceObjects<void>::GetService() const
{
    return ServiceObjectsBase::GetServiceInterfaceMap();
}

ServiceReferenceU ServiceObjects<void>::GetServiceReference() const
{
    return ServiceReferenceU(ServiceObjectsBase::GetReference());
}

} // namespace cppmicroservices
