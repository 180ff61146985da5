#pragma once

namespace nexa::rcf::vela
{

// What the vela component's run returns to the service host: one name for each way it ends, in
// the order of the steps that return them. Causes share codes (0 has two, -2 three), so a code
// alone does not tell them apart.
enum class ExitCode : int
{
    ConflictingHost = 0, // another host holds the realm: nothing to do
    StorageRootUnavailable = -4,
    StorageAccessDenied = -3,
    StorageConfigurationFailed = -9,
    DiscoveryFailed = -2,
    AgentRegistrationFailed = -7,
    ServiceDependenciesMissing = -2,
    ConfigurationsMissing = -2,
    PublisherServicesMissing = -16, // a service publisher's services did not all come
    RegistrationNotPublished = -8,
    Ended = 0, // a shutdown request ended a whole run
};

// The int that rcf::ApplicationService::run carries.
constexpr int toInt(ExitCode code)
{
    return static_cast<int>(code);
}

} // namespace nexa::rcf::vela
