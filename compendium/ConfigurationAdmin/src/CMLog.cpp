/*
 * Forwards each warning, with its optional exception, to a BundleLog created under the name
 * "ConfigurationAdmin".
 */
#include "CMLog.h"

namespace cppmicroservices::cm
{

CMLog::CMLog(BundleContext const& context) : log(context, "ConfigurationAdmin") {}

void CMLog::Warning(std::string const& message, std::exception_ptr failure) const
{
    log.Write("warning", message, failure);
}

} // namespace cppmicroservices::cm
