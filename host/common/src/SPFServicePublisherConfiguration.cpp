#include "agent/spf/frameworksetup/SPFServicePublisherConfiguration.h"

#include "hoststub/StandIn.h"

#include <utility>

namespace agent::spf::frameworksetup
{

SPFServicePublisherConfiguration::SPFServicePublisherConfiguration(
    std::string publisherName, std::string realmName,
    std::vector<cppmicroservices::Any> providedServices,
    std::vector<cppmicroservices::Any> requiredServices)
    : publisherName(std::move(publisherName)), realmName(std::move(realmName)),
      providedServices(std::move(providedServices)), requiredServices(std::move(requiredServices))
{
}

SPFServicePublisherConfiguration::SPFServicePublisherConfiguration(
    const SPFServicePublisherConfiguration& other) = default;

SPFServicePublisherConfiguration& SPFServicePublisherConfiguration::operator=(
    const SPFServicePublisherConfiguration& other) = default;

SPFServicePublisherConfiguration::~SPFServicePublisherConfiguration()
{
    if (hoststub::standin::journalEnabled())
    {
        try
        {
            hoststub::standin::leave(hoststub::HostCall::RecordDestructor, {publisherName});
        }
        catch (...)
        {
            // No memory for the copy of the name: the entry is lost, the record still goes.
        }
    }
}

} // namespace agent::spf::frameworksetup
