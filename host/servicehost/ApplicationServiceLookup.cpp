/*
 * Looks up the service with mode=vela, has the framework supply the object and returns it. An
 * absent registration and a failed creation throw different messages, because their causes differ.
 */
#include "ApplicationServiceLookup.h"

#include "LoaderProbe.h"
#include "QuotedInput.h"
#include "Report.h"

#include <stdexcept>
#include <string>

namespace servicehost
{

std::shared_ptr<rcf::ApplicationService>
obtainApplicationService(cppmicroservices::BundleContext context, const std::string& modulePath)
{
    const auto references = context.GetServiceReferences<rcf::ApplicationService>("(mode=vela)");
    if (references.empty())
    {
        throw std::runtime_error(
            "no rcf::ApplicationService with (mode=vela) is registered; is this the vela bundle?");
    }
    // Best first: the highest ranking, then the oldest.
    const auto& reference = references.front();
    auto service = context.GetService(reference);
    // A registration can exist before its object does, so null here means that creation failed,
    // not that the service is absent.
    if (!service)
    {
        std::string message = "the rcf::ApplicationService with (mode=vela) could not be "
                              "created (its construction or activation failed)";
        // The loader is asked only after a failure; if it does not refuse the module, the message
        // stays without a loader reason.
        if (const auto refusal = loaderRefusal(modulePath))
        {
            message += ": the loader refuses " + velasupport::quoted(modulePath) + ": " + *refusal;
        }
        throw std::runtime_error(message);
    }
    report("obtained rcf::ApplicationService (mode=vela): " +
           reference.GetProperty("component.name").ToStringNoExcept() + ", service.id " +
           reference.GetProperty("service.id").ToStringNoExcept());
    return service;
}

} // namespace servicehost
