#ifndef CPPMICROSERVICES_SERVICECOMPONENT_RUNTIME_DTO_BUNDLEDTO_HPP
#define CPPMICROSERVICES_SERVICECOMPONENT_RUNTIME_DTO_BUNDLEDTO_HPP

#include <string>

#include <cppmicroservices/servicecomponent/ServiceComponentExport.h>

namespace cppmicroservices
{
namespace framework
{
namespace dto
{

/// A bundle as the runtime describes it: a copy of what the Bundle said when it was taken.
struct US_ServiceComponent_EXPORT BundleDTO
{
    /// Bundle::GetBundleId().
    unsigned long id = 0;
    /// When the bundle was last modified, in seconds since the epoch of the system clock.
    unsigned long lastModified = 0;
    /// Bundle::GetState().
    uint32_t state = 0;
    /// Bundle::GetSymbolicName().
    std::string symbolicName;
    /// Bundle::GetVersion() as text.
    std::string version;
};

} // namespace dto
} // namespace framework
} // namespace cppmicroservices

#endif
