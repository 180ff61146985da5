/*
 * Turns the runtime's live objects (bundles, service references, component descriptions and
 * manager snapshots) into plain records that callers can keep. The builders nest: a configuration
 * record takes a ready description record, which embeds a bundle record, and lists service records
 * under each reference. Nothing is cached or shared between calls, so a record shows the state at
 * the moment it was filled and does not follow later changes.
 */
#include "runtime/ComponentDTOs.h"

#include "cppmicroservices/Constants.h"

#include <algorithm>
#include <chrono>

namespace cppmicroservices::ds
{

namespace dto = service::component::runtime::dto;

namespace
{
/// When the bundle was installed or last updated, in seconds since the epoch of the system
/// clock (the bundle reports it on the steady clock, which has no epoch).
template <class B>
auto LastModified(B const& bundle, int) -> decltype(bundle.GetLastModified(), 0UL)
{
    using namespace std::chrono;
    // The age is the same on both clocks, so it carries the time over: a bundle updated 30 seconds
    // ago on the steady clock gets the system clock's now minus 30 seconds. The cast is needed
    // because the two clocks may tick in different units.
    auto const age = steady_clock::now() - bundle.GetLastModified();
    auto const when = system_clock::now() - duration_cast<system_clock::duration>(age);
    return static_cast<unsigned long>(duration_cast<seconds>(when.time_since_epoch()).count());
}

/// A framework without Bundle::GetLastModified: the time the record is made.
template <class B>
unsigned long LastModified(B const&, long)
{
    using namespace std::chrono;
    return static_cast<unsigned long>(
        duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

std::vector<framework::dto::ServiceReferenceDTO>
ServiceDTOs(std::vector<ServiceReferenceU> const& services)
{
    // As the library lists them: the least ranked first.
    std::vector<framework::dto::ServiceReferenceDTO> dtos;
    // Walking backwards reverses the order, so the caller must pass the best ranked service first:
    // ranks 10, 5, 0 come out as 0, 5, 10.
    for (auto it = services.rbegin(); it != services.rend(); ++it)
    {
        dtos.push_back(MakeServiceReferenceDTO(*it));
    }
    return dtos;
}
} // namespace

framework::dto::BundleDTO MakeBundleDTO(Bundle const& bundle)
{
    framework::dto::BundleDTO dto;
    dto.id = static_cast<unsigned long>(bundle.GetBundleId());
    // The literal 0 is an int, so the overload taking int wins wherever bundle.GetLastModified()
    // compiles. Otherwise that overload drops out and 0 converts to long, which picks the
    // fallback.
    dto.lastModified = LastModified(bundle, 0);
    dto.state = static_cast<uint32_t>(bundle.GetState());
    dto.symbolicName = bundle.GetSymbolicName();
    dto.version = bundle.GetVersion().ToString();
    return dto;
}

framework::dto::ServiceReferenceDTO MakeServiceReferenceDTO(ServiceReferenceBase const& service)
{
    framework::dto::ServiceReferenceDTO dto;
    if (!service)
    {
        return dto;
    }
    for (auto const& key : service.GetPropertyKeys())
    {
        dto.properties.emplace(key, service.GetProperty(key));
    }
    Any const id = service.GetProperty(Constants::SERVICE_ID);
    // The pointer form of any_cast gives null instead of throwing when the property is missing or
    // not a long, and the id then keeps its default.
    if (auto const* value = any_cast<long>(&id))
    {
        dto.id = static_cast<unsigned long>(*value);
    }
    // The service can be unregistered after the check above, so the owner is tested again before
    // its id is read.
    if (Bundle owner = service.GetBundle())
    {
        dto.bundle = static_cast<unsigned long>(owner.GetBundleId());
    }
    for (auto const& user : service.GetUsingBundles())
    {
        dto.usingBundles.push_back(static_cast<unsigned long>(user.GetBundleId()));
    }
    return dto;
}

dto::ComponentDescriptionDTO MakeDescriptionDTO(ComponentDescription const& description,
                                                Bundle const& bundle)
{
    dto::ComponentDescriptionDTO dto;
    dto.name = description.name;
    dto.bundle = MakeBundleDTO(bundle);
    dto.scope = description.scope;
    dto.implementationClass = description.implementationClass;
    dto.defaultEnabled = description.enabled;
    dto.immediate = description.immediate;
    dto.serviceInterfaces = description.interfaces;
    dto.properties.insert(description.properties.begin(), description.properties.end());
    for (auto const& ref : description.references)
    {
        dto::ReferenceDTO r;
        r.name = ref.name;
        r.interfaceName = ref.interfaceName;
        r.cardinality = ref.cardinality;
        r.policy = ref.policy;
        r.policyOption = ref.policyOption;
        r.target = ref.target;
        // Every service is got through the component's bundle's context.
        r.scope = Constants::SCOPE_BUNDLE;
        dto.references.push_back(std::move(r));
    }
    // The method names are fixed: they cannot be renamed in the manifest.
    dto.activate = "Activate";
    dto.deactivate = "Deactivate";
    dto.modified = "Modified";
    return dto;
}

// `declared` and `snapshot` must belong to the same component, since references are matched by
// position alone. `description` is taken by value so that it can be moved into the record.
dto::ComponentConfigurationDTO MakeConfigurationDTO(dto::ComponentDescriptionDTO description,
                                                    ComponentDescription const& declared,
                                                    ComponentManager::Snapshot const& snapshot)
{
    dto::ComponentConfigurationDTO dto;
    dto.description = std::move(description);
    switch (snapshot.state)
    {
    case ComponentManager::Snapshot::State::Unsatisfied:
        dto.state = dto::ComponentState::UNSATISFIED_REFERENCE;
        break;
    case ComponentManager::Snapshot::State::Satisfied:
        dto.state = dto::ComponentState::SATISFIED;
        break;
    case ComponentManager::Snapshot::State::Active:
        dto.state = dto::ComponentState::ACTIVE;
        break;
    }
    dto.id = snapshot.id;
    dto.properties = snapshot.properties;
    for (std::size_t i = 0; i < snapshot.references.size(); ++i)
    {
        auto const& ref = snapshot.references[i];
        // Entry i of the snapshot is the state of the i-th declared reference. The snapshot
        // supplies the services, the declaration the name and target. A snapshot with more
        // references than declared would read past the end here.
        auto const& name = declared.references[i].name;
        auto const& target = declared.references[i].target;
        if (ref.satisfied)
        {
            dto.satisfiedReferences.push_back({name, target, ServiceDTOs(ref.services)});
        }
        else
        {
            // Services are listed here too, so an unsatisfied reference still shows whatever the
            // snapshot holds for it.
            dto.unsatisfiedReferences.push_back({name, target, ServiceDTOs(ref.services)});
        }
    }
    return dto;
}

} // namespace cppmicroservices::ds
