#ifndef CPPMICROSERVICES_CM_CMLOG_H
#define CPPMICROSERVICES_CM_CMLOG_H

#include "BundleLog.h"

#include "cppmicroservices/BundleContext.h"

#include <exception>
#include <string>

namespace cppmicroservices::cm
{

/// Where Configuration Admin reports what it ignores or what failed in a callback: one line on
/// std::clog while the framework property FRAMEWORK_LOG is true, nothing otherwise.
class CMLog
{
public:
    explicit CMLog(BundleContext const& context);

    void Warning(std::string const& message, std::exception_ptr failure = nullptr) const;

private:
    compendium::BundleLog log;
};

} // namespace cppmicroservices::cm

#endif
