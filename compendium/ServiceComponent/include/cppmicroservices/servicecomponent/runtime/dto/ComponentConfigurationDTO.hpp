#ifndef CPPMICROSERVICES_SERVICECOMPONENT_RUNTIME_DTO_COMPONENTCONFIGURATIONDTO_HPP
#define CPPMICROSERVICES_SERVICECOMPONENT_RUNTIME_DTO_COMPONENTCONFIGURATIONDTO_HPP

#include <iostream>

#include "ComponentDescriptionDTO.hpp"
#include "SatisfiedReferenceDTO.hpp"
#include "UnsatisfiedReferenceDTO.hpp"
#include "cppmicroservices/servicecomponent/ServiceComponentExport.h"

namespace cppmicroservices
{
namespace service
{
namespace component
{
namespace runtime
{
namespace dto
{

/// Where a component configuration is in its life.
enum class ComponentState : uint8_t
{
    /// A reference or a required configuration is missing.
    UNSATISFIED_REFERENCE,
    /// It has what it needs; its service, if any, is registered, and it has no instance.
    SATISFIED,
    /// It has an instance.
    ACTIVE
};

/// One configuration of a component description: its state, its properties and its references
/// at the moment it was taken.
struct US_ServiceComponent_EXPORT ComponentConfigurationDTO
{
    /// The description it is a configuration of.
    ComponentDescriptionDTO description;
    ComponentState state = ComponentState::UNSATISFIED_REFERENCE;
    /// Its component.id.
    unsigned long id = 0;
    /// Its component properties.
    std::unordered_map<std::string, cppmicroservices::Any> properties;
    std::vector<SatisfiedReferenceDTO> satisfiedReferences;
    std::vector<UnsatisfiedReferenceDTO> unsatisfiedReferences;
};

} // namespace dto
} // namespace runtime
} // namespace component
} // namespace service
} // namespace cppmicroservices

#endif
