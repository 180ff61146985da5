#ifndef CPPMICROSERVICES_SERVICECOMPONENT_RUNTIME_DTO_COMPONENTDESCRIPTIONDTO_HPP
#define CPPMICROSERVICES_SERVICECOMPONENT_RUNTIME_DTO_COMPONENTDESCRIPTIONDTO_HPP

#include <string>
#include <unordered_map>
#include <vector>

#include "BundleDTO.hpp"
#include "ReferenceDTO.hpp"
#include "cppmicroservices/Any.h"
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

/// A component as its bundle's manifest declares it, defaults filled in. The runtime finds the
/// component again by `bundle.id` and `name`.
struct US_ServiceComponent_EXPORT ComponentDescriptionDTO
{
    /// The component's name: the implementation class unless the manifest names it.
    std::string name;
    /// The bundle that declares it.
    cppmicroservices::framework::dto::BundleDTO bundle;
    /// The scope its service is registered with.
    std::string scope;
    /// The class that implements it.
    std::string implementationClass;
    /// Whether it is enabled when its bundle starts.
    bool defaultEnabled = false;
    /// Whether it is activated as soon as it is satisfied.
    bool immediate = false;
    /// The interfaces its service is registered under; empty when it provides none.
    std::vector<std::string> serviceInterfaces;
    /// The properties its manifest gives it.
    std::unordered_map<std::string, cppmicroservices::Any> properties;
    /// Its references, in the order declared.
    std::vector<ReferenceDTO> references;
    /// The names of its activate, deactivate and modified methods.
    std::string activate;
    std::string deactivate;
    std::string modified;
};

} // namespace dto
} // namespace runtime
} // namespace component
} // namespace service
} // namespace cppmicroservices

#endif
