/*
 * Answers introspection calls by looking components up in the runtime and turning what it finds
 * into records. The runtime is held weakly, so each call locks it afresh and keeps it alive only
 * while it works. Plain description queries return empty results when the runtime or component is
 * gone, while calls that take a description record go through Find and throw instead. Enabling and
 * disabling are handed to the runtime, which returns the future.
 */
#include "runtime/ServiceComponentRuntimeImpl.h"

#include "ScrRuntime.h"
#include "manager/ComponentManager.h"
#include "runtime/ComponentDTOs.h"

#include <stdexcept>

namespace cppmicroservices::ds
{

namespace dto = service::component::runtime::dto;

ServiceComponentRuntimeImpl::ServiceComponentRuntimeImpl(std::weak_ptr<ScrRuntime> r)
    : runtime(std::move(r))
{
}

std::vector<dto::ComponentDescriptionDTO>
ServiceComponentRuntimeImpl::GetComponentDescriptionDTOs(std::vector<Bundle> const& bundles) const
{
    std::vector<dto::ComponentDescriptionDTO> dtos;
    auto rt = runtime.lock();
    if (!rt)
    {
        return dtos;
    }
    std::vector<long> ids;
    // An empty argument asks for every bundle with components. A list holding only invalid bundles
    // is not empty, so it yields no ids and an empty result.
    if (bundles.empty())
    {
        ids = rt->BundlesWithComponents();
    }
    for (auto const& b : bundles)
    {
        if (b)
        {
            ids.push_back(b.GetBundleId());
        }
    }
    for (long id : ids)
    {
        for (auto const& m : rt->ComponentsOf(id))
        {
            dtos.push_back(MakeDescriptionDTO(m->Description(), m->GetBundle()));
        }
    }
    return dtos;
}

dto::ComponentDescriptionDTO
ServiceComponentRuntimeImpl::GetComponentDescriptionDTO(Bundle const& bundle,
                                                        std::string const& name) const
{
    auto rt = runtime.lock();
    auto m = rt && bundle ? rt->ComponentNamed(bundle.GetBundleId(), name) : nullptr;
    return m ? MakeDescriptionDTO(m->Description(), m->GetBundle())
             : dto::ComponentDescriptionDTO();
}

std::shared_ptr<ComponentManager>
ServiceComponentRuntimeImpl::Find(dto::ComponentDescriptionDTO const& description) const
{
    auto rt = runtime.lock();
    // Only the bundle id and the name identify the component. The record's other fields are
    // ignored, so an outdated copy still finds it.
    auto m = rt ? rt->ComponentNamed(static_cast<long>(description.bundle.id), description.name)
                : nullptr;
    if (!m)
    {
        throw std::out_of_range("No component named " + description.name +
                                " in an active bundle #" + std::to_string(description.bundle.id));
    }
    return m;
}

std::vector<dto::ComponentConfigurationDTO>
ServiceComponentRuntimeImpl::GetComponentConfigurationDTOs(
    dto::ComponentDescriptionDTO const& description) const
{
    auto m = Find(description);
    std::vector<dto::ComponentConfigurationDTO> dtos;
    // One manager yields at most one configuration, and the list stays empty when it has no
    // snapshot to give.
    if (auto snapshot = m->TakeSnapshot())
    {
        dtos.push_back(MakeConfigurationDTO(MakeDescriptionDTO(m->Description(), m->GetBundle()),
                                            m->Description(), *snapshot));
    }
    return dtos;
}

bool ServiceComponentRuntimeImpl::IsComponentEnabled(
    dto::ComponentDescriptionDTO const& description) const
{
    return Find(description)->IsEnabled();
}

std::shared_future<void>
ServiceComponentRuntimeImpl::Request(dto::ComponentDescriptionDTO const& description, bool enable)
{
    auto m = Find(description);
    auto rt = runtime.lock();
    // Find locked the runtime only for its own lookup, so it may have gone since. This second lock
    // keeps it alive through the request. Both failures throw here, in the caller, and not through
    // the future.
    if (!rt)
    {
        throw std::out_of_range("Declarative Services is stopped");
    }
    return rt->RequestEnabled(m, enable);
}

std::shared_future<void>
ServiceComponentRuntimeImpl::EnableComponent(dto::ComponentDescriptionDTO const& description)
{
    return Request(description, true);
}

std::shared_future<void>
ServiceComponentRuntimeImpl::DisableComponent(dto::ComponentDescriptionDTO const& description)
{
    return Request(description, false);
}

} // namespace cppmicroservices::ds
