#pragma once

#include "hoststub/Journal.h"

#include <string>
#include <vector>

namespace componenttest
{

using hoststub::HostCall;

// The host calls of a whole run, in order, with the default environment (no port, both
// locations given) and `records` service-publisher records, up to the two connector stops.
inline std::vector<HostCall> fullRun(std::size_t records)
{
    std::vector<HostCall> calls = {
        HostCall::CheckForConflictingNexa,
        HostCall::ConfigureRealmID,
        HostCall::ConfigureStorageRoots,
        HostCall::WaitForInProcessDiscoveryAndRegisterAgent,
        HostCall::LatchConstructor,
        HostCall::ExposeShutdownInterface,
        HostCall::WaitForServiceDependencies,
        HostCall::WaitForConfigurations,
        HostCall::GetConnector,
        HostCall::GetFolderLocations,
        HostCall::UserStorageRoot,
        HostCall::ConcatenatePathname,
        HostCall::ConcatenatePathname,
        HostCall::SetOption,
        HostCall::ConcatenatePathname,
        HostCall::SetOption,
        HostCall::Start,
        HostCall::GetSPFConfigurationBuilder,
        HostCall::Build,
        HostCall::GetServicePublisherConfigurations,
    };
    calls.insert(calls.end(), records, HostCall::WaitForAllServices);
    calls.insert(calls.end(), {
                                  HostCall::SetSPFConfiguration,
                                  HostCall::PublishAgentRegistration,
                                  HostCall::LatchWait,
                                  HostCall::StopAsync,
                                  HostCall::ShutdownAsync,
                              });
    return calls;
}

// The calls of `calls` up to and including the `occurrence`th `last`.
inline std::vector<HostCall> upTo(const std::vector<HostCall>& calls, HostCall last,
                                  int occurrence = 1)
{
    std::vector<HostCall> prefix;
    for (const auto& call : calls)
    {
        prefix.push_back(call);
        if (call == last && --occurrence == 0)
        {
            return prefix;
        }
    }
    return {};
}

// What run called, without the destructors of handed-out objects and without what the library
// does on its own when it delivers a shutdown request.
inline std::vector<HostCall> hostCalls()
{
    std::vector<HostCall> calls;
    for (const auto& call : hoststub::Journal::calls())
    {
        if (hoststub::kindOf(call) == hoststub::CallKind::Call &&
            call != HostCall::LatchCountDown && call != HostCall::NexaCommonConstructor)
        {
            calls.push_back(call);
        }
    }
    return calls;
}

inline std::vector<std::vector<std::string>> argsOf(HostCall call)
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
