#pragma once

#include "hoststub/Journal.h"

#include <string>
#include <vector>

namespace componenttest
{

// The host calls of a whole run, in order, with the default environment (no port, both
// locations given) and `records` service-publisher records, up to the two connector stops.
inline std::vector<std::string> fullRun(std::size_t records)
{
    std::vector<std::string> calls = {
        "NexaCommon::checkForConflictingNexa",
        "NexaCommon::configureRealmID",
        "NexaCommon::configureStorageRoots",
        "NexaCommon::waitForInProcessDiscoveryAndRegisterAgent",
        "CountDownLatch::CountDownLatch",
        "NexaCommon::exposeShutdownInterface",
        "NexaCommon::waitForServiceDependencies",
        "NexaCommon::waitForConfigurations",
        "connector::getConnector",
        "NexaCommon::getFolderLocations",
        "FolderLocations::userStorageRoot",
        "fl::filesystem::detail::concatenate_pathname",
        "fl::filesystem::detail::concatenate_pathname",
        "ConnectorApi::setOption",
        "fl::filesystem::detail::concatenate_pathname",
        "ConnectorApi::setOption",
        "ConnectorApi::start",
        "NexaCommon::getSPFConfigurationBuilder",
        "SPFConfigurationBuilder::build",
        "SPFConfiguration::getServicePublisherConfigurations",
    };
    calls.insert(calls.end(), records, "SPFConfiguration::waitForAllServices");
    calls.insert(calls.end(), {
                                  "NexaCommon::setSPFConfiguration",
                                  "NexaCommon::publishAgentRegistration",
                                  "CountDownLatch::wait",
                                  "ConnectorApi::stopAsync",
                                  "ConnectorApi::shutdownAsync",
                              });
    return calls;
}

// The calls of `calls` up to and including the `occurrence`th `last`.
inline std::vector<std::string> upTo(const std::vector<std::string>& calls, const std::string& last,
                                     int occurrence = 1)
{
    std::vector<std::string> prefix;
    for (const auto& call : calls)
    {
        prefix.push_back(call);
        if (call == last && --occurrence == 0)
        {
            return prefix;
        }
    }
    return {"<" + last + " not in the run>"};
}

// What run called, without the destructors of handed-out objects and without what the library
// does on its own when it delivers a shutdown request.
inline std::vector<std::string> hostCalls()
{
    std::vector<std::string> calls;
    for (const auto& call : hoststub::Journal::calls())
    {
        if (call.find("::~") == std::string::npos && call != "shutdown request" &&
            call != "CountDownLatch::countDown" && call != "NexaCommon::NexaCommon")
        {
            calls.push_back(call);
        }
    }
    return calls;
}

inline std::vector<std::vector<std::string>> argsOf(const std::string& call)
{
    std::vector<std::vector<std::string>> result;
    for (const auto& entry : hoststub::Journal::entries())
    {
        if (entry.call == call)
        {
            result.push_back(entry.args);
        }
    }
    return result;
}

} // namespace componenttest
