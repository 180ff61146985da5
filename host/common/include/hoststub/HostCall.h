#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

// The host calls that the stand-ins journal and that a scenario scripts, named once: the
// enumeration here and the table of names in HostCall.cpp. The comments give each entry's
// arguments as the journal renders them: admin is "admin" or "null"; properties are "key=value"
// pairs sorted by key and joined with ";" (values through Any::ToStringNoExcept); paths, names and
// UTF-16 values are UTF-8; flags are "true"/"false"; an OptionValue renders as its number (kind
// 1), its text (kind 2), the texts joined by "," (kind 3) or "plain" (kind 0), and its kind as the
// kind's number. Calls without a comment have no arguments. The bundle never includes this header.
namespace hoststub
{

enum class HostCall
{
    // nexa::rcf::common::NexaCommon
    NexaCommonConstructor,                     // args {}
    CheckForConflictingNexa,                   // {realm}
    ConfigureRealmID,                          // {realm, admin}
    ConfigureStorageRoots,                     // {realm, admin}
    WaitForInProcessDiscoveryAndRegisterAgent, // {admin}
    ExposeShutdownInterface,
    WaitForServiceDependencies, // {properties}
    WaitForConfigurations,      // {properties, admin}
    GetFolderLocations,
    GetSPFConfigurationBuilder, // {properties, profile}
    SetSPFConfiguration,
    PublishAgentRegistration,
    NexaCommonDestructor,
    // agent::utils
    LatchConstructor, // {count}
    LatchCountDown,
    LatchWait,
    LatchDestructor,
    UserStorageRoot,
    // agent::spf::frameworksetup
    BuilderConstructor,
    Build,
    BuilderDestructor,
    ConfigurationConstructor,
    GetServicePublisherConfigurations,
    WaitForAllServices,      // {milliseconds, publisher name}
    ConfigurationDestructor, // {"moved-from"} or {}
    RecordConstructor,       // {publisher name}
    RecordDestructor,        // {publisher name}
                             // fl::filesystem
    PathConstructor,         // {text}
    ConcatenatePathname,     // {text before, name, flag}
    PathDestructor,          // {text}
                             // connector
    GetConnector,
    ConnectorReference, // a reference handed out by getConnector
    SetOption,          // {key, value, kind}
    Start,
    StopAsync,
    ShutdownAsync,
    ConnectorReferenceRelease, // a reference from getConnector gone, with all its copies
                               // what the common library does on its own: a shutdown request
                               // delivered through the handle
    RequestDelivered,          // {"shutdown" | "stop" | "terminate"}
};

// What an entry of that name stands for.
enum class CallKind
{
    Call,        // an operation called on a library or an object it handed out
    Constructor, // an object handed out, or a copy of one, coming into being
    Destructor,  // an object handed out (or the library's instance) going
    Library,     // something the library does on its own thread
};

struct HostCallName
{
    HostCall call;
    const char* name; // as the journal and a person read it, e.g. "NexaCommon::configureRealmID"
    CallKind kind;
};

constexpr std::size_t hostCallCount = static_cast<std::size_t>(HostCall::RequestDelivered) + 1;

// The one table of names, in the order of the enumeration.
const std::array<HostCallName, hostCallCount>& hostCallNames();

const char* nameOf(HostCall call);
CallKind kindOf(HostCall call);
// The call of that name, if the table has one.
std::optional<HostCall> hostCallNamed(std::string_view name);

} // namespace hoststub
