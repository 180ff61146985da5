#ifndef CPPMICROSERVICES_COMPENDIUM_BUNDLELOG_H
#define CPPMICROSERVICES_COMPENDIUM_BUNDLELOG_H

#include "cppmicroservices/BundleContext.h"

#include <exception>
#include <string>

namespace cppmicroservices::compendium
{

/// The message of a caught exception for a log line or an error text: what() for a
/// std::exception, "unknown exception" for anything else, "" for none.
std::string ExceptionText(std::exception_ptr failure);

/// Where a compendium bundle reports what it ignores or what failed in a callback: one line on
/// std::clog, "<origin> <level>: <message>[: <exception text>]", while the framework property
/// FRAMEWORK_LOG is true when the bundle starts; nothing otherwise.
class BundleLog
{
public:
    BundleLog(BundleContext const& context, std::string origin);

    void Write(char const* level, std::string const& message,
               std::exception_ptr failure = nullptr) const;

private:
    std::string origin;
    bool enabled;
};

} // namespace cppmicroservices::compendium

#endif
