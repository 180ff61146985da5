#ifndef CPPMICROSERVICES_SERVICECOMPONENT_RUNTIME_DTO_SATISFIEDREFERENCEDTO_HPP
#define CPPMICROSERVICES_SERVICECOMPONENT_RUNTIME_DTO_SATISFIEDREFERENCEDTO_HPP

#include <string>
#include <vector>

#include "ServiceReferenceDTO.hpp"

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

/// A reference of a component configuration that has what its cardinality asks for.
struct SatisfiedReferenceDTO
{
    /// The reference's name, as declared.
    std::string name;
    /// The target filter it matches services with; empty for none.
    std::string target;
    /// The services bound to it; empty when none are.
    std::vector<cppmicroservices::framework::dto::ServiceReferenceDTO> boundServices;
};

} // namespace dto
} // namespace runtime
} // namespace component
} // namespace service
} // namespace cppmicroservices

#endif
