#include "ApplicationServiceLookup.h"

#include "LoaderProbe.h"
#include "QuotedInput.h"
#include "Report.h"

#include <cppmicroservices/SharedLibraryException.h>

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
    std::shared_ptr<rcf::ApplicationService> service;
    std::string reason = "its construction or activation failed";
    std::string loadError;
    try
    {
        service = context.GetService(reference);
    }
    catch (const cppmicroservices::SharedLibraryException& error)
    {
        // The real library's Declarative Services hands a failed load of the module to the caller.
        reason = "its library does not load";
        loadError = exceptionText(error);
    }
    if (!service)
    {
        std::string message =
            "the rcf::ApplicationService with (mode=vela) could not be created (" + reason + ")";
        if (const auto refusal = loaderRefusal(modulePath))
        {
            message += ": the loader refuses " + velasupport::quoted(modulePath) + ": " + *refusal;
        }
        else if (!loadError.empty())
        {
            message += ": " + loadError;
        }
        throw std::runtime_error(message);
    }
    report("obtained rcf::ApplicationService (mode=vela): " +
           reference.GetProperty("component.name").ToStringNoExcept() + ", service.id " +
           reference.GetProperty("service.id").ToStringNoExcept());
    return service;
}

} // namespace servicehost
