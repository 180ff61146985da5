#ifndef CPPMICROSERVICES_DS_RUNTIME_SERVICECOMPONENTRUNTIMEIMPL_H
#define CPPMICROSERVICES_DS_RUNTIME_SERVICECOMPONENTRUNTIMEIMPL_H

#include "cppmicroservices/servicecomponent/runtime/ServiceComponentRuntime.hpp"

#include <memory>

namespace cppmicroservices::ds
{

class ComponentManager;
class ScrRuntime;

/// The ServiceComponentRuntime service that the runtime registers: the components of the active
/// bundles, described as the library describes them, and their enabling and disabling, made on
/// the runtime's worker. Once the runtime is gone it knows of no component.
class ServiceComponentRuntimeImpl final
    : public service::component::runtime::ServiceComponentRuntime
{
public:
    explicit ServiceComponentRuntimeImpl(std::weak_ptr<ScrRuntime> runtime);

    std::vector<service::component::runtime::dto::ComponentDescriptionDTO>
    GetComponentDescriptionDTOs(std::vector<Bundle> const& bundles) const override;
    service::component::runtime::dto::ComponentDescriptionDTO
    GetComponentDescriptionDTO(Bundle const& bundle, std::string const& name) const override;
    std::vector<service::component::runtime::dto::ComponentConfigurationDTO>
    GetComponentConfigurationDTOs(service::component::runtime::dto::ComponentDescriptionDTO const&
                                      description) const override;
    bool IsComponentEnabled(service::component::runtime::dto::ComponentDescriptionDTO const&
                                description) const override;
    std::shared_future<void> EnableComponent(
        service::component::runtime::dto::ComponentDescriptionDTO const& description) override;
    std::shared_future<void> DisableComponent(
        service::component::runtime::dto::ComponentDescriptionDTO const& description) override;

private:
    /// The component that `description` names; throws std::out_of_range when no active bundle
    /// declares it.
    std::shared_ptr<ComponentManager>
    Find(service::component::runtime::dto::ComponentDescriptionDTO const& description) const;
    std::shared_future<void>
    Request(service::component::runtime::dto::ComponentDescriptionDTO const& description,
            bool enable);

    std::weak_ptr<ScrRuntime> const runtime;
};

} // namespace cppmicroservices::ds

#endif
