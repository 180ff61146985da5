#include "BundleLog.h"

#include "cppmicroservices/Constants.h"

#include <iostream>
#include <utility>

namespace cppmicroservices::compendium
{

namespace
{
bool LoggingEnabled(BundleContext const& context)
{
    auto log = context.GetProperty(Constants::FRAMEWORK_LOG);
    auto const* enabled = any_cast<bool>(&log);
    return enabled != nullptr && *enabled;
}

char const* LevelName(LogLevel level)
{
    switch (level)
    {
    case LogLevel::LOG_ERROR:
        return "error";
    case LogLevel::LOG_WARNING:
        return "warning";
    case LogLevel::LOG_INFO:
        return "info";
    case LogLevel::LOG_DEBUG:
        break;
    }
    return "debug";
}
} // namespace

std::string ExceptionText(std::exception_ptr failure)
{
    if (!failure)
    {
        // Rethrowing a null exception_ptr is undefined.
        return std::string();
    }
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

BundleLog::BundleLog(BundleContext const& context, std::string origin)
    : context(context), origin(std::move(origin)), enabled(LoggingEnabled(context))
{
}

void BundleLog::Write(LogLevel level, std::string const& message, std::exception_ptr failure) const
{
    std::string text = message;
    if (failure)
    {
        text += ": " + ExceptionText(failure);
    }
    ToLogService(level, text, failure);
    if (!enabled)
    {
        return;
    }
    std::string line = origin + " " + LevelName(level) + ": " + text + '\n';
    // One write, so that lines from several threads do not interleave.
    std::clog.write(line.data(), static_cast<std::streamsize>(line.size()));
    std::clog.flush();
}

void BundleLog::ToLogService(LogLevel level, std::string const& message,
                             std::exception_ptr failure) const
{
    // Looked up at each message, so that a LogService registered or replaced after the bundle
    // started is the one used; a report is lost only when none is registered.
    try
    {
        // A handle, copied because the framework's lookups are not const.
        BundleContext own = context;
        auto reference = own.GetServiceReference<logservice::LogService>();
        if (!reference)
        {
            return;
        }
        auto service = own.GetService(reference);
        if (!service)
        {
            return;
        }
        if (failure)
        {
            service->Log(level, message, failure);
        }
        else
        {
            service->Log(level, message);
        }
    }
    catch (...)
    {
        // A bundle stopping (its context no longer valid) or a LogService that throws: the
        // report cannot go there, and the bundle's own work must not fail for it.
    }
}

} // namespace cppmicroservices::compendium
