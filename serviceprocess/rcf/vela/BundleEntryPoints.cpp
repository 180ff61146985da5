// The module's three entry points. The framework hands over the bundle context through the
// setter; Declarative Services creates and releases, through the other two, the object that
// constructs and drives the component. Nothing else of the module is reachable from outside.
#include "NexaVelaDaemon.h"

#include <cppmicroservices/BundleInitialization.h>
#include <cppmicroservices/GlobalConfig.h>
#include <cppmicroservices/ServiceInterface.h>
#include <cppmicroservices/cm/ConfigurationAdmin.hpp>
#include <cppmicroservices/servicecomponent/detail/ComponentInstanceImpl.hpp>

#include <array>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <vector>

namespace scd = cppmicroservices::service::component::detail;

namespace
{

using NexaVelaDaemonInstance =
    scd::ComponentInstanceImpl<nexa::rcf::vela::NexaVelaDaemon, std::tuple<rcf::ApplicationService>,
                               std::shared_ptr<cppmicroservices::service::cm::ConfigurationAdmin>>;

} // namespace

// The module-wide bundle-context pointer, initially null, and its exported setter: one
// sequentially consistent store. The bundle never reads it; the component reaches its bundle
// context through its component context.
CPPMICROSERVICES_INITIALIZE_BUNDLE

// The component itself is constructed later, by the instance's create operation. Returns null,
// without throwing, when the memory for the instance cannot be had.
extern "C" US_ABI_EXPORT scd::ComponentInstance* NewInstance_nexa_rcf_vela_NexaVelaDaemon()
{
    // No bind or unbind operations: the only reference is injected into the constructor.
    std::vector<std::shared_ptr<scd::Binder<nexa::rcf::vela::NexaVelaDaemon>>> binders;
    return new (std::nothrow) NexaVelaDaemonInstance({{"ConfigurationAdmin"}}, binders);
}

// Frees an instance made by NewInstance_... through the virtual destructor, which releases its
// references to the component and to the component context. Null does nothing.
extern "C" US_ABI_EXPORT void
DeleteInstance_nexa_rcf_vela_NexaVelaDaemon(scd::ComponentInstance* instance)
{
    delete instance;
}
