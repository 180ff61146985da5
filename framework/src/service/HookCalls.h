#ifndef CPPMICROSERVICES_SRC_SERVICE_HOOKCALLS_H
#define CPPMICROSERVICES_SRC_SERVICE_HOOKCALLS_H

#include "bundle/CoreBundleContext.h"

#include "cppmicroservices/Constants.h"
#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/ServiceReferenceBase.h"

#include <exception>
#include <string>

namespace cppmicroservices
{

/// Calls `call` with the hook service of `ref`, got for the system bundle. A hook that throws is
/// reported as a FRAMEWORK_WARNING, "<failure> # <service id>", from the system bundle; what it
/// took out before it threw stays out, and the next hook is called.
template <class Hook, class Call>
void CallHook(CoreBundleContext& core, ServiceReferenceBase const& ref, std::string const& failure,
              Call const& call)
{
    try
    {
        auto const system = core.SystemBundle();
        if (!system)
        {
            return;
        }
        auto const service = core.services.GetService(system, ref);
        if (service)
        {
            call(*static_cast<Hook*>(service.get()));
        }
    }
    catch (...)
    {
        core.SendFrameworkEvent(FrameworkEvent::FRAMEWORK_WARNING,
                                failure + " # " + ref.GetProperty(Constants::SERVICE_ID).ToString(),
                                std::current_exception());
    }
}

/// CallHook for each registered hook of its interface, best ranked first.
template <class Hook, class Call>
void CallHooks(CoreBundleContext& core, std::string const& failure, Call const& call)
{
    for (auto const& ref : core.services.GetReferences(us_service_interface_iid<Hook>(), ""))
    {
        CallHook<Hook>(core, ref, failure, call);
    }
}

} // namespace cppmicroservices

#endif // CPPMICROSERVICES_SRC_SERVICE_HOOKCALLS_H
