#ifndef CPPMICROSERVICES_DS_RUNTIME_COMPONENTDTOS_H
#define CPPMICROSERVICES_DS_RUNTIME_COMPONENTDTOS_H

#include "manager/ComponentManager.h"
#include "metadata/ComponentDescription.h"

#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/ServiceReferenceBase.h"
#include "cppmicroservices/servicecomponent/runtime/dto/ComponentConfigurationDTO.hpp"
#include "cppmicroservices/servicecomponent/runtime/dto/ComponentDescriptionDTO.hpp"

namespace cppmicroservices::ds
{

/// The records of the runtime's introspection, filled as the library fills them.
framework::dto::BundleDTO MakeBundleDTO(Bundle const& bundle);
/// Null properties and an id of 0 for a service that is gone.
framework::dto::ServiceReferenceDTO MakeServiceReferenceDTO(ServiceReferenceBase const& service);
service::component::runtime::dto::ComponentDescriptionDTO
MakeDescriptionDTO(ComponentDescription const& description, Bundle const& bundle);
service::component::runtime::dto::ComponentConfigurationDTO
MakeConfigurationDTO(service::component::runtime::dto::ComponentDescriptionDTO description,
                     ComponentDescription const& declared,
                     ComponentManager::Snapshot const& snapshot);

} // namespace cppmicroservices::ds

#endif
