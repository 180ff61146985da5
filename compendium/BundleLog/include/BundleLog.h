#ifndef CPPMICROSERVICES_COMPENDIUM_BUNDLELOG_H
#define CPPMICROSERVICES_COMPENDIUM_BUNDLELOG_H

#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/logservice/LogService.hpp"

#include <exception>
#include <string>

namespace cppmicroservices::compendium
{

using LogLevel = logservice::SeverityLevel;

/// The message of a caught exception for a log line or an error text: what() for a
/// std::exception, "unknown exception" for anything else, "" for none.
std::string ExceptionText(std::exception_ptr failure);

/// Where a compendium bundle reports what it ignores or what failed in a callback: to the
/// LogService registered at the time (looked up in the bundle's own context), and one line on
/// std::clog, "<origin> <level>: <message>[: <exception text>]", while the framework property
/// FRAMEWORK_LOG is true when the bundle starts.
class BundleLog
{
public:
    BundleLog(BundleContext const& context, std::string origin);

    /// Call with no lock held: a LogService is the caller's code and may call back.
    void Write(LogLevel level, std::string const& message,
               std::exception_ptr failure = nullptr) const;

private:
    void ToLogService(LogLevel level, std::string const& message, std::exception_ptr failure) const;

    BundleContext context;
    std::string origin;
    bool enabled;
};

} // namespace cppmicroservices::compendium

#endif
