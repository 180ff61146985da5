#include "CMLog.h"

#include "cppmicroservices/Constants.h"

#include <iostream>

namespace cppmicroservices::cm
{

namespace
{
bool LoggingEnabled(BundleContext const& context)
{
    auto log = context.GetProperty(Constants::FRAMEWORK_LOG);
    auto const* enabled = any_cast<bool>(&log);
    return enabled != nullptr && *enabled;
}

std::string Describe(std::exception_ptr failure)
{
    try
    {
        std::rethrow_exception(failure);
    }
    catch (std::exception const& e)
    {
        return e.what();
    }
    catch (...)
    {
        return "unknown exception";
    }
}
} // namespace

CMLog::CMLog(BundleContext const& context) : enabled(LoggingEnabled(context)) {}

void CMLog::Warning(std::string const& message, std::exception_ptr failure) const
{
    if (!enabled)
    {
        return;
    }
    std::string line = "ConfigurationAdmin warning: " + message;
    if (failure)
    {
        line += ": " + Describe(failure);
    }
    line += '\n';
    // One write, so that lines from several threads do not interleave.
    std::clog.write(line.data(), static_cast<std::streamsize>(line.size()));
    std::clog.flush();
}

} // namespace cppmicroservices::cm
