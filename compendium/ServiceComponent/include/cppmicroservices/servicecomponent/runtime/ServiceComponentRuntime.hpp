#ifndef CPPMICROSERVICES_SERVICECOMPONENT_RUNTIME_SERVICECOMPONENTRUNTIME_HPP
#define CPPMICROSERVICES_SERVICECOMPONENT_RUNTIME_SERVICECOMPONENTRUNTIME_HPP

#include <future>
#include <vector>

#include <cppmicroservices/Bundle.h>

#include "cppmicroservices/servicecomponent/ServiceComponentExport.h"
#include "dto/ComponentConfigurationDTO.hpp"
#include "dto/ComponentDescriptionDTO.hpp"

namespace cppmicroservices
{
namespace service
{
namespace component
{
namespace runtime
{

/// The service through which Declarative Services shows the components it manages and lets
/// them be enabled and disabled. A description is a component as declared; a configuration is
/// one instance of it with its properties. A description is found by its bundle's id and its
/// name; the members that take one throw std::out_of_range when no active bundle declares it.
class US_ServiceComponent_EXPORT ServiceComponentRuntime
{
public:
    virtual ~ServiceComponentRuntime() noexcept;

    /// The descriptions declared by the given bundles that are active, in the order given; all
    /// active bundles' for none.
    virtual std::vector<dto::ComponentDescriptionDTO> GetComponentDescriptionDTOs(
        std::vector<cppmicroservices::Bundle> const& bundles = {}) const = 0;

    /// The description `name` of `bundle`; an empty one when the bundle is not active or
    /// declares no such component.
    virtual dto::ComponentDescriptionDTO
    GetComponentDescriptionDTO(cppmicroservices::Bundle const& bundle,
                               std::string const& name) const = 0;

    /// The configurations of a description now; none while it is disabled.
    virtual std::vector<dto::ComponentConfigurationDTO>
    GetComponentConfigurationDTOs(dto::ComponentDescriptionDTO const& description) const = 0;

    /// Whether the description is enabled: at first as its manifest says, then as the last
    /// enable or disable left it.
    virtual bool IsComponentEnabled(dto::ComponentDescriptionDTO const& description) const = 0;

    /// Enables the description, which returns at once; what follows (tracking, registering,
    /// activating) happens on another thread, and the future is ready when it is done. Nothing
    /// changes for a description that is enabled.
    virtual std::shared_future<void>
    EnableComponent(dto::ComponentDescriptionDTO const& description) = 0;

    /// Disables the description, which returns at once; its configuration is torn down on
    /// another thread, and the future is ready when that is done. Nothing changes for a
    /// description that is disabled.
    virtual std::shared_future<void>
    DisableComponent(dto::ComponentDescriptionDTO const& description) = 0;
};

} // namespace runtime
} // namespace component
} // namespace service
} // namespace cppmicroservices

#endif
