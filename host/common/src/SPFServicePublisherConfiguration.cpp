#include "agent/spf/frameworksetup/SPFServicePublisherConfiguration.h"

#include "hoststub/StandIn.h"

#include <utility>

namespace agent::spf::frameworksetup
{

namespace
{

// Records that come into being are recorded with their publisher, as their destruction is.
void arrived(const std::string& publisherName) noexcept
{
    if (hoststub::standin::recording())
    {
        try
        {
            hoststub::standin::arrive(hoststub::HostCall::RecordConstructor, {publisherName});
        }
        catch (...)
        {
            // No memory for the copy of the name: the entry is lost, the record still comes.
        }
    }
}

} // namespace

SPFServicePublisherConfiguration::SPFServicePublisherConfiguration(
    std::string publisherName, std::string realmName,
    std::vector<cppmicroservices::Any> providedServices,
    std::vector<cppmicroservices::Any> requiredServices)
    : publisherName(std::move(publisherName)), realmName(std::move(realmName)),
      providedServices(std::move(providedServices)), requiredServices(std::move(requiredServices))
{
    arrived(this->publisherName);
}

SPFServicePublisherConfiguration::SPFServicePublisherConfiguration(
    const SPFServicePublisherConfiguration& other)
    : publisherName(other.publisherName), realmName(other.realmName),
      providedServices(other.providedServices), requiredServices(other.requiredServices)
{
    arrived(publisherName);
}

SPFServicePublisherConfiguration& SPFServicePublisherConfiguration::operator=(
    const SPFServicePublisherConfiguration& other) = default;

SPFServicePublisherConfiguration::~SPFServicePublisherConfiguration()
{
    if (hoststub::standin::recording())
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
