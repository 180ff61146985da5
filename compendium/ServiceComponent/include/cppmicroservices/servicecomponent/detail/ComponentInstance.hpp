#ifndef CPPMICROSERVICES_SERVICECOMPONENT_DETAIL_COMPONENTINSTANCE_HPP
#define CPPMICROSERVICES_SERVICECOMPONENT_DETAIL_COMPONENTINSTANCE_HPP

#include "cppmicroservices/ServiceInterface.h"
#include "cppmicroservices/servicecomponent/ComponentContext.hpp"
#include "cppmicroservices/servicecomponent/ServiceComponentExport.h"

#include <memory>
#include <string>

namespace cppmicroservices::service::component::detail
{

// The object a bundle's NewInstance_<component> entry point returns; the runtime drives the
// component through it. The declaration order fixes the vtable layout shared with bundles.
class US_ServiceComponent_EXPORT ComponentInstance
{
public:
    virtual ~ComponentInstance() noexcept;

    virtual void CreateInstance(std::shared_ptr<ComponentContext> const& ctxt) = 0;
    virtual void BindReferences(std::shared_ptr<ComponentContext> const& ctxt) = 0;
    virtual void UnbindReferences() = 0;
    virtual void Activate() = 0;
    virtual void Deactivate() = 0;
    virtual void Modified() = 0;
    virtual void InvokeUnbindMethod(std::string const& refName,
                                    std::shared_ptr<void> svcToUnbind) = 0;
    virtual void InvokeBindMethod(std::string const& refName, std::shared_ptr<void> svcToBind) = 0;
    virtual cppmicroservices::InterfaceMapPtr GetInterfaceMap() = 0;
    virtual bool DoesModifiedMethodExist() = 0;
};

} // namespace cppmicroservices::service::component::detail

#endif // CPPMICROSERVICES_SERVICECOMPONENT_DETAIL_COMPONENTINSTANCE_HPP
