/*
 * Carries the description of one service publisher by value. The copy operations are declared and
 * no move is, so moving a record copies its strings and lists; constructors and destructor are
 * defined out of line.
 */
#pragma once

#include <cppmicroservices/Any.h>

#include <string>
#include <vector>

namespace agent::spf::frameworksetup
{

// One service publisher of a service-publisher configuration.
struct SPFServicePublisherConfiguration
{
    SPFServicePublisherConfiguration(std::string publisherName, std::string realmName,
                                     std::vector<cppmicroservices::Any> providedServices,
                                     std::vector<cppmicroservices::Any> requiredServices);
    SPFServicePublisherConfiguration(const SPFServicePublisherConfiguration& other);
    SPFServicePublisherConfiguration& operator=(const SPFServicePublisherConfiguration& other);
    ~SPFServicePublisherConfiguration();

    // NexaVelaDaemon::run passes this name to waitForAllServices to wait for this publisher's
    // services.
    std::string publisherName;
    std::string realmName;
    std::vector<cppmicroservices::Any> providedServices;
    std::vector<cppmicroservices::Any> requiredServices;
};

} // namespace agent::spf::frameworksetup
