#ifndef CPPMICROSERVICES_CM_CONFIGURATIONEXCEPTION_HPP
#define CPPMICROSERVICES_CM_CONFIGURATIONEXCEPTION_HPP

#include <stdexcept>
#include <string>

namespace cppmicroservices::service::cm
{

// A configuration was rejected: why, and the property at fault if one is. Its message is
// "ConfigurationException due to <reason>", then " (with property: <property>)" when one is named.
class ConfigurationException : public std::runtime_error
{
public:
    ConfigurationException(std::string rsn, std::string prop = "")
        : std::runtime_error("ConfigurationException due to " + rsn +
                             (prop.empty() ? std::string() : " (with property: " + prop + ")")),
          reason(std::move(rsn)), property(std::move(prop))
    {
    }

    std::string GetReason() const { return reason; }
    std::string GetProperty() const { return property; }

    virtual ~ConfigurationException() noexcept {}

private:
    std::string const reason;
    std::string const property;
};

} // namespace cppmicroservices::service::cm

#endif // CPPMICROSERVICES_CM_CONFIGURATIONEXCEPTION_HPP
