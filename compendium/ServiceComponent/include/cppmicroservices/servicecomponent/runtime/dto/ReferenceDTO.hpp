#ifndef CPPMICROSERVICES_SERVICECOMPONENT_RUNTIME_DTO_REFERENCEDTO_HPP
#define CPPMICROSERVICES_SERVICECOMPONENT_RUNTIME_DTO_REFERENCEDTO_HPP

#include <string>

#include <cppmicroservices/servicecomponent/ServiceComponentExport.h>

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

/// One reference of a component description, as declared.
struct US_ServiceComponent_EXPORT ReferenceDTO
{
    /// The reference's name.
    std::string name;
    /// The interface it references.
    std::string interfaceName;
    /// "0..1", "1..1", "0..n" or "1..n".
    std::string cardinality;
    /// "static" or "dynamic".
    std::string policy;
    /// "reluctant" or "greedy".
    std::string policyOption;
    /// The LDAP filter that the referenced services must match; empty for none.
    std::string target;
    /// The names of the bind, unbind and updated methods; empty when not declared.
    std::string bind;
    std::string unbind;
    std::string updated;
    /// The scope the referenced services are got in.
    std::string scope;
};

} // namespace dto
} // namespace runtime
} // namespace component
} // namespace service
} // namespace cppmicroservices

#endif
