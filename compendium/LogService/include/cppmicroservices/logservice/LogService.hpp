#ifndef CPPMICROSERVICES_LOGSERVICE_LOGSERVICE_HPP
#define CPPMICROSERVICES_LOGSERVICE_LOGSERVICE_HPP

#include "cppmicroservices/ServiceReferenceBase.h"
#include "cppmicroservices/logservice/LoggerFactory.hpp"

#include <cstdint>
#include <exception>
#include <string>

namespace cppmicroservices::logservice
{

/// How grave a logged message is, the gravest first.
enum class SeverityLevel : uint8_t
{
    LOG_ERROR = 1,
    LOG_WARNING = 2,
    LOG_INFO = 3,
    LOG_DEBUG = 4
};

/// The log service a bundle registers for others to log through (the library's Declarative
/// Services and Configuration Admin among them): a message at a level, with an exception or the
/// service reference it concerns; and Loggers by name.
class LogService : public LoggerFactory
{
public:
    // Virtual, as the library declares it (not override): the same declaration for both.
    virtual ~LogService() = default; // NOLINT(modernize-use-override)

    virtual void Log(SeverityLevel level, std::string const& message) = 0;
    virtual void Log(SeverityLevel level, std::string const& message,
                     const std::exception_ptr ex) = 0;
    virtual void Log(ServiceReferenceBase const& sr, SeverityLevel level,
                     std::string const& message) = 0;
    virtual void Log(ServiceReferenceBase const& sr, SeverityLevel level,
                     std::string const& message, const std::exception_ptr ex) = 0;
};

} // namespace cppmicroservices::logservice

#endif // CPPMICROSERVICES_LOGSERVICE_LOGSERVICE_HPP
