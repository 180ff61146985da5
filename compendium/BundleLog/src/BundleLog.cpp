/*
 * Formats a message and an optional exception into one line for std::clog. Whether anything is
 * written is decided once, at construction, from a framework property.
 */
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
    // The pointer form of any_cast gives null for a missing or non-bool value, which leaves
    // logging off instead of throwing.
    auto const* enabled = any_cast<bool>(&log);
    return enabled != nullptr && *enabled;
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
    : origin(std::move(origin)), enabled(LoggingEnabled(context))
{
}

void BundleLog::Write(char const* level, std::string const& message,
                      std::exception_ptr failure) const
{
    if (!enabled)
    {
        return;
    }
    // Origin "cm", level "warning", message "skipped" and an exception saying "bad pid" give "cm
    // warning: skipped: bad pid".
    std::string line = origin + " " + level + ": " + message;
    if (failure)
    {
        line += ": " + ExceptionText(failure);
    }
    line += '\n';
    // One write, so that lines from several threads do not interleave.
    std::clog.write(line.data(), static_cast<std::streamsize>(line.size()));
    // Pushes the line out at once, so it is not left in a buffer if the process dies.
    std::clog.flush();
}

} // namespace cppmicroservices::compendium
