/*
 * Declares a move-only builder whose build() returns an SPFConfiguration, with its content kept in
 * a State behind a shared pointer.
 */
#pragma once

#include "agent/spf/frameworksetup/SPFConfiguration.h"

#include <memory>

namespace agent::spf::frameworksetup
{

// Handed out by the common library; builds the host's service-publisher configuration.
class SPFConfigurationBuilder
{
public:
    // Only declared here: std::shared_ptr can hold an incomplete type, so including code does not
    // depend on the layout.
    struct State;

    explicit SPFConfigurationBuilder(std::shared_ptr<State> state);
    SPFConfigurationBuilder(SPFConfigurationBuilder&& other) noexcept;
    SPFConfigurationBuilder& operator=(SPFConfigurationBuilder&& other) noexcept;
    SPFConfigurationBuilder(const SPFConfigurationBuilder&) = delete;
    SPFConfigurationBuilder& operator=(const SPFConfigurationBuilder&) = delete;
    ~SPFConfigurationBuilder();

    SPFConfiguration build();

private:
    std::shared_ptr<State> m_state;
};

} // namespace agent::spf::frameworksetup
