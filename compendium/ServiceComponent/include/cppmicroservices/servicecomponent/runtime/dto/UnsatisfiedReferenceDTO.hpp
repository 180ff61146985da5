#ifndef CPPMICROSERVICES_SERVICECOMPONENT_RUNTIME_DTO_UNSATISFIEDREFERENCEDTO_HPP
#define CPPMICROSERVICES_SERVICECOMPONENT_RUNTIME_DTO_UNSATISFIEDREFERENCEDTO_HPP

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

/// A reference of a component configuration that lacks services its cardinality asks for.
struct UnsatisfiedReferenceDTO
{
    /// The reference's name, as declared.
    std::string name;
    /// The target filter it matches services with; empty for none.
    std::string target;
    /// The services that match it now (fewer than it needs); empty when none do.
    std::vector<cppmicroservices::framework::dto::ServiceReferenceDTO> targetServices;
};

} // namespace dto
} // namespace runtime
} // namespace component
} // namespace service
} // namespace cppmicroservices

#endif
