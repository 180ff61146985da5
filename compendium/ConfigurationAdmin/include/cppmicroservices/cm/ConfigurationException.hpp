/*
 * Carries a rejection's reason and property separately, besides the combined text that what()
 * returns.
 */
#ifndef CPPMICROSERVICES_CM_CONFIGURATIONEXCEPTION_HPP
#define CPPMICROSERVICES_CM_CONFIGURATIONEXCEPTION_HPP

#include <stdexcept>
#include <string>
#include <utility>

namespace cppmicroservices::service::cm
{

// A configuration property was rejected; names the property and why.
class ConfigurationException : public std::runtime_error
{
public:
    // The base is initialised first, so it reads both parameters before they are moved from.
    // Reason "too big" with property "port" gives "port: too big"; without a property, just the
    // reason.
    ConfigurationException(std::string reason, std::string property = {})
        : std::runtime_error(property.empty() ? reason : property + ": " + reason),
          reason(std::move(reason)), property(std::move(property))
    {
    }

    std::string const& GetReason() const noexcept { return reason; }
    std::string const& GetProperty() const noexcept { return property; }

private:
    std::string reason;
    std::string property;
};

} // namespace cppmicroservices::service::cm

#endif // CPPMICROSERVICES_CM_CONFIGURATIONEXCEPTION_HPP
