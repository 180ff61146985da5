#pragma once

#include "agent/spf/frameworksetup/SPFServicePublisherConfiguration.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace agent::spf::frameworksetup
{

// The service-publisher configuration of a host: its publishers, and a wait for their services.
// It owns its content through a shared state of the setup library; a moved-from configuration
// is empty but still destructible.
class SPFConfiguration
{
public:
    struct State;

    explicit SPFConfiguration(std::shared_ptr<State> state);
    SPFConfiguration(SPFConfiguration&& other) noexcept;
    SPFConfiguration& operator=(SPFConfiguration&& other) noexcept;
    SPFConfiguration(const SPFConfiguration&) = delete;
    SPFConfiguration& operator=(const SPFConfiguration&) = delete;
    ~SPFConfiguration();

    std::vector<SPFServicePublisherConfiguration> getServicePublisherConfigurations() const;
    bool waitForAllServices(const std::chrono::milliseconds& timeout,
                            const std::string& publisherName);

    const std::shared_ptr<State>& state() const { return m_state; }

private:
    std::shared_ptr<State> m_state;
};

} // namespace agent::spf::frameworksetup
