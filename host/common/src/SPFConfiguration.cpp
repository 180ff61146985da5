/*
 * Answers configuration queries from a shared State filled at build time and from the scripted
 * scenario. Each query goes through enter first, so it is journaled and a scripted block, shutdown
 * request or throw takes effect before the state is looked at. A move hands the state pointer on
 * and leaves the source empty; after that the source's queries throw and its destructor journals
 * "moved-from".
 */
#include "agent/spf/frameworksetup/SPFConfiguration.h"

#include "hoststub/StandIn.h"

#include "SPFState.h"
#include "ScenarioLookups.h"

#include <stdexcept>
#include <utility>

namespace agent::spf::frameworksetup
{

namespace
{

// A null state marks a moved-from object; `call` names the failing query in the message.
void requireContent(const std::shared_ptr<SPFConfiguration::State>& state, const char* call)
{
    if (!state)
    {
        throw std::logic_error(std::string(call) + ": the configuration was moved from");
    }
}

} // namespace

SPFConfiguration::SPFConfiguration(std::shared_ptr<State> state) : m_state(std::move(state)) {}

SPFConfiguration::SPFConfiguration(SPFConfiguration&& other) noexcept = default;

SPFConfiguration& SPFConfiguration::operator=(SPFConfiguration&& other) noexcept = default;

SPFConfiguration::~SPFConfiguration()
{
    if (m_state)
    {
        hoststub::standin::leave("SPFConfiguration::~SPFConfiguration");
    }
    else
    {
        hoststub::standin::leave("SPFConfiguration::~SPFConfiguration", {"moved-from"});
    }
}

std::vector<SPFServicePublisherConfiguration>
SPFConfiguration::getServicePublisherConfigurations() const
{
    hoststub::standin::enter("SPFConfiguration::getServicePublisherConfigurations");
    requireContent(m_state, "SPFConfiguration::getServicePublisherConfigurations");
    std::vector<SPFServicePublisherConfiguration> records;
    // Reserved, so that no record is copied and destroyed on the way: each destruction journals.
    records.reserve(m_state->publisherNames.size());
    for (const std::string& name : m_state->publisherNames)
    {
        // Both service lists stay empty; only the two names come from the state.
        records.emplace_back(name, m_state->realmName, std::vector<cppmicroservices::Any>{},
                             std::vector<cppmicroservices::Any>{});
    }
    return records;
}

bool SPFConfiguration::waitForAllServices(const std::chrono::milliseconds& timeout,
                                          const std::string& publisherName)
{
    hoststub::standin::enter("SPFConfiguration::waitForAllServices",
                             {std::to_string(timeout.count()), publisherName});
    requireContent(m_state, "SPFConfiguration::waitForAllServices");
    // An answer scripted for this publisher wins over the general result of the call. The timeout
    // is journaled but not waited out.
    if (const auto answer = hoststub::detail::waitForAllServicesAnswer(publisherName))
    {
        return *answer;
    }
    return hoststub::standin::boolResult("SPFConfiguration::waitForAllServices");
}

} // namespace agent::spf::frameworksetup
