#ifndef CPPMICROSERVICES_LOGSERVICE_LOGGERFACTORY_HPP
#define CPPMICROSERVICES_LOGSERVICE_LOGGERFACTORY_HPP

#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/logservice/Logger.hpp"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

namespace cppmicroservices::logservice
{

/// Hands out Loggers by name, for the caller or for a bundle.
class LoggerFactory
{
public:
    /// The name of the logger that stands for no particular one.
    inline static const std::string ROOT_LOGGER_NAME = "ROOT";

    virtual ~LoggerFactory() = default;

    [[nodiscard]] virtual std::shared_ptr<Logger>
    getLogger(std::string const& name = ROOT_LOGGER_NAME) const = 0;
    [[nodiscard]] virtual std::shared_ptr<Logger>
    getLogger(cppmicroservices::Bundle const& bundle,
              std::string const& name = ROOT_LOGGER_NAME) const = 0;
};

} // namespace cppmicroservices::logservice

#endif // CPPMICROSERVICES_LOGSERVICE_LOGGERFACTORY_HPP
