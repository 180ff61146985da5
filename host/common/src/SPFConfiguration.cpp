#include "agent/spf/frameworksetup/SPFConfiguration.h"

#include "hoststub/StandIn.h"

#include "SPFState.h"

#include <stdexcept>
#include <utility>

namespace agent::spf::frameworksetup
{

namespace
{

void requireContent(const std::shared_ptr<SPFConfiguration::State>& state, hoststub::HostCall call)
{
    if (!state)
    {
        throw std::logic_error(std::string(hoststub::nameOf(call)) +
                               ": the configuration was moved from");
    }
}

} // namespace

SPFConfiguration::SPFConfiguration(std::shared_ptr<State> state) : m_state(std::move(state))
{
    hoststub::standin::arrive(hoststub::HostCall::ConfigurationConstructor);
}

SPFConfiguration::SPFConfiguration(SPFConfiguration&& other) noexcept
    : m_state(std::move(other.m_state))
{
    hoststub::standin::arrive(hoststub::HostCall::ConfigurationConstructor);
}

SPFConfiguration& SPFConfiguration::operator=(SPFConfiguration&& other) noexcept = default;

SPFConfiguration::~SPFConfiguration()
{
    if (m_state)
    {
        hoststub::standin::leave(hoststub::HostCall::ConfigurationDestructor);
    }
    else
    {
        hoststub::standin::leave(hoststub::HostCall::ConfigurationDestructor, {"moved-from"});
    }
}

std::vector<SPFServicePublisherConfiguration>
SPFConfiguration::getServicePublisherConfigurations() const
{
    hoststub::standin::enter(hoststub::HostCall::GetServicePublisherConfigurations);
    requireContent(m_state, hoststub::HostCall::GetServicePublisherConfigurations);
    std::vector<SPFServicePublisherConfiguration> records;
    // Reserved, so that no record is copied and destroyed on the way: each destruction journals.
    records.reserve(m_state->publisherNames.size());
    for (const std::string& name : m_state->publisherNames)
    {
        records.emplace_back(name, m_state->realmName, std::vector<cppmicroservices::Any>{},
                             std::vector<cppmicroservices::Any>{});
    }
    return records;
}

bool SPFConfiguration::waitForAllServices(const std::chrono::milliseconds& timeout,
                                          const std::string& publisherName)
{
    hoststub::standin::enter(hoststub::HostCall::WaitForAllServices,
                             {std::to_string(timeout.count()), publisherName});
    requireContent(m_state, hoststub::HostCall::WaitForAllServices);
    if (const auto answer = hoststub::standin::waitForAllServicesAnswer(publisherName))
    {
        return *answer;
    }
    return hoststub::standin::boolResult(hoststub::HostCall::WaitForAllServices);
}

} // namespace agent::spf::frameworksetup
