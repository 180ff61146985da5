/*
 * Stands in for the configuration admin service with answers that find nothing: the calls for a
 * single configuration return null and the listing returns an empty vector.
 */
#pragma once

#include <cppmicroservices/cm/ConfigurationAdmin.hpp>

#include <memory>
#include <string>
#include <vector>

namespace velatest
{

// The component and the stand-ins only pass the admin on; nothing calls into it.
class FakeConfigurationAdmin : public cppmicroservices::service::cm::ConfigurationAdmin
{
public:
    using Configuration = cppmicroservices::service::cm::Configuration;
    std::shared_ptr<Configuration> GetConfiguration(const std::string&) override { return nullptr; }
    std::shared_ptr<Configuration> CreateFactoryConfiguration(const std::string&) override
    {
        return nullptr;
    }
    std::shared_ptr<Configuration> GetFactoryConfiguration(const std::string&,
                                                           const std::string&) override
    {
        return nullptr;
    }
    std::vector<std::shared_ptr<Configuration>> ListConfigurations(const std::string&) override
    {
        // No match is an empty vector here, not null, so a caller can loop over it without a
        // check.
        return {};
    }
};

} // namespace velatest
