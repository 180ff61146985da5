#ifndef CPPMICROSERVICES_SERVICECOMPONENT_RUNTIME_DTO_SERVICEREFERENCEDTO_HPP
#define CPPMICROSERVICES_SERVICECOMPONENT_RUNTIME_DTO_SERVICEREFERENCEDTO_HPP

#include <string>
#include <unordered_map>
#include <vector>

#include "cppmicroservices/Any.h"
#include "cppmicroservices/servicecomponent/ServiceComponentExport.h"

namespace cppmicroservices
{
namespace framework
{
namespace dto
{

/// A registered service as the runtime describes it.
struct US_ServiceComponent_EXPORT ServiceReferenceDTO
{
    /// Its service.id.
    unsigned long id = 0;
    /// The id of the bundle that registered it.
    unsigned long bundle = 0;
    /// Every property of the registration.
    std::unordered_map<std::string, cppmicroservices::Any> properties;
    /// The ids of the bundles that use it now.
    std::vector<unsigned long> usingBundles;
};

} // namespace dto
} // namespace framework
} // namespace cppmicroservices

#endif
