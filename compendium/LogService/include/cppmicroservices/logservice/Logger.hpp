/*
 * Declares the abstract logging interface and the enum that ranks its levels; there is no state or
 * output here, so both belong to the implementing class. A caller picks the level by the method
 * name rather than by passing a LogLevel, and the second argument's type selects the overload.
 * LoggerFactory hands out implementations as shared_ptr<Logger>, so callers depend on this class
 * alone.
 */
#ifndef CPPMICROSERVICES_LOGSERVICE_LOGGER_HPP
#define CPPMICROSERVICES_LOGSERVICE_LOGGER_HPP

#include "cppmicroservices/ServiceReferenceBase.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

namespace cppmicroservices::logservice
{

/// The levels of a Logger, from what must always be logged to the most detailed tracing.
enum class LogLevel
{
    // The values run implicitly from 0 (Audit) to 5 (Trace), so a larger number means more detail:
    // Warn is 2 and sorts before Info at 3. Inserting or reordering an entry renumbers those after
    // it, which breaks code compiled against the old values.
    Audit,
    Error,
    Warn,
    Info,
    Debug,
    Trace
};

/// Writes messages at one of six levels, each with a format taking one or two arguments ("{}"
/// placeholders), an exception, or the service reference it concerns.
class Logger
{
public:
    virtual ~Logger() = default;

    // The declaration order shapes the vtable shared with separately compiled bundles, so they
    // must be rebuilt when a method is added or moved.
    virtual void audit(std::string const& message) = 0;
    // Arguments are strings only, so the caller converts other types first, e.g.
    // std::to_string(42) for "42".
    virtual void audit(std::string const& format, std::string const& arg) = 0;
    virtual void audit(std::string const& format, std::string const& arg1,
                       std::string const& arg2) = 0;
    // The const on the by-value ex is not part of the signature, so an override may omit it. A
    // bare nullptr here is ambiguous, since std::string and std::exception_ptr both accept it.
    virtual void audit(std::string const& message, const std::exception_ptr ex) = 0;
    // Taking the untyped base lets a ServiceReference<T> of any interface be passed.
    virtual void audit(std::string const& message, ServiceReferenceBase const& sr) = 0;
    virtual void audit(std::string const& message, ServiceReferenceBase const& sr,
                       const std::exception_ptr ex) = 0;

    virtual void debug(std::string const& message) = 0;
    virtual void debug(std::string const& format, std::string const& arg) = 0;
    virtual void debug(std::string const& format, std::string const& arg1,
                       std::string const& arg2) = 0;
    virtual void debug(std::string const& message, const std::exception_ptr ex) = 0;
    virtual void debug(std::string const& message, ServiceReferenceBase const& sr) = 0;
    virtual void debug(std::string const& message, ServiceReferenceBase const& sr,
                       const std::exception_ptr ex) = 0;

    virtual void error(std::string const& message) = 0;
    virtual void error(std::string const& format, std::string const& arg) = 0;
    virtual void error(std::string const& format, std::string const& arg1,
                       std::string const& arg2) = 0;
    virtual void error(std::string const& message, const std::exception_ptr ex) = 0;
    virtual void error(std::string const& message, ServiceReferenceBase const& sr) = 0;
    // Inside a catch block, std::current_exception() supplies ex.
    virtual void error(std::string const& message, ServiceReferenceBase const& sr,
                       const std::exception_ptr ex) = 0;

    virtual void info(std::string const& message) = 0;
    virtual void info(std::string const& format, std::string const& arg) = 0;
    virtual void info(std::string const& format, std::string const& arg1,
                      std::string const& arg2) = 0;
    virtual void info(std::string const& message, const std::exception_ptr ex) = 0;
    virtual void info(std::string const& message, ServiceReferenceBase const& sr) = 0;
    virtual void info(std::string const& message, ServiceReferenceBase const& sr,
                      const std::exception_ptr ex) = 0;

    // Returns nothing and offers no level query, so argument strings are built before the call
    // even if the implementation discards the message.
    virtual void trace(std::string const& message) = 0;
    virtual void trace(std::string const& format, std::string const& arg) = 0;
    virtual void trace(std::string const& format, std::string const& arg1,
                       std::string const& arg2) = 0;
    virtual void trace(std::string const& message, const std::exception_ptr ex) = 0;
    virtual void trace(std::string const& message, ServiceReferenceBase const& sr) = 0;
    virtual void trace(std::string const& message, ServiceReferenceBase const& sr,
                       const std::exception_ptr ex) = 0;

    virtual void warn(std::string const& message) = 0;
    virtual void warn(std::string const& format, std::string const& arg) = 0;
    virtual void warn(std::string const& format, std::string const& arg1,
                      std::string const& arg2) = 0;
    virtual void warn(std::string const& message, const std::exception_ptr ex) = 0;
    virtual void warn(std::string const& message, ServiceReferenceBase const& sr) = 0;
    // A concrete logger must override all six overloads of each level; overriding just some also
    // hides the rest from calls made through the derived type.
    virtual void warn(std::string const& message, ServiceReferenceBase const& sr,
                      const std::exception_ptr ex) = 0;
};

} // namespace cppmicroservices::logservice

#endif // CPPMICROSERVICES_LOGSERVICE_LOGGER_HPP
