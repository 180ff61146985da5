#include "agent/spf/frameworksetup/SPFConfigurationBuilder.h"

#include "hoststub/StandIn.h"

#include "SPFState.h"

#include <stdexcept>
#include <utility>

namespace agent::spf::frameworksetup
{

SPFConfigurationBuilder::SPFConfigurationBuilder(std::shared_ptr<State> state)
    : m_state(std::move(state))
{
    hoststub::standin::arrive(hoststub::HostCall::BuilderConstructor);
}

SPFConfigurationBuilder::SPFConfigurationBuilder(SPFConfigurationBuilder&& other) noexcept
    : m_state(std::move(other.m_state))
{
    hoststub::standin::arrive(hoststub::HostCall::BuilderConstructor);
}

SPFConfigurationBuilder&
SPFConfigurationBuilder::operator=(SPFConfigurationBuilder&& other) noexcept = default;

SPFConfigurationBuilder::~SPFConfigurationBuilder()
{
    hoststub::standin::leave(hoststub::HostCall::BuilderDestructor);
}

SPFConfiguration SPFConfigurationBuilder::build()
{
    hoststub::standin::enter(hoststub::HostCall::Build);
    if (!m_state)
    {
        throw std::logic_error(std::string(hoststub::nameOf(hoststub::HostCall::Build)) +
                               ": the builder was moved from");
    }
    // The configuration gets a copy of everything it needs: it outlives the builder and the
    // NexaCommon that handed the builder out.
    auto content = std::make_shared<SPFConfiguration::State>();
    content->publisherNames = hoststub::standin::publisherNames();
    content->realmName = m_state->realmName;
    return SPFConfiguration(std::move(content));
}

} // namespace agent::spf::frameworksetup
