/*
 * Turns a HostCall into its text and its kind, and turns text back into a call. One constant table
 * serves both directions: calls index it directly by their enumeration value, while names are
 * found by scanning its rows. That indexing only works while the rows stand in the order of the
 * enumeration, so the order is checked when the file is compiled. The table is never written to,
 * so lookups need no lock.
 */
#include "hoststub/HostCall.h"

namespace hoststub
{

namespace
{

using Kind = CallKind;

// A new call needs its row at the position of its enumeration value, not simply at the end. The
// names are what hostCallNamed compares against, character for character, so changing one changes
// which text finds the call.
constexpr std::array<HostCallName, hostCallCount> g_names = {{
    {HostCall::NexaCommonConstructor, "NexaCommon::NexaCommon", Kind::Call},
    {HostCall::CheckForConflictingNexa, "NexaCommon::checkForConflictingNexa", Kind::Call},
    {HostCall::ConfigureRealmID, "NexaCommon::configureRealmID", Kind::Call},
    {HostCall::ConfigureStorageRoots, "NexaCommon::configureStorageRoots", Kind::Call},
    {HostCall::WaitForInProcessDiscoveryAndRegisterAgent,
     "NexaCommon::waitForInProcessDiscoveryAndRegisterAgent", Kind::Call},
    {HostCall::ExposeShutdownInterface, "NexaCommon::exposeShutdownInterface", Kind::Call},
    {HostCall::WaitForServiceDependencies, "NexaCommon::waitForServiceDependencies", Kind::Call},
    {HostCall::WaitForConfigurations, "NexaCommon::waitForConfigurations", Kind::Call},
    {HostCall::GetFolderLocations, "NexaCommon::getFolderLocations", Kind::Call},
    {HostCall::GetSPFConfigurationBuilder, "NexaCommon::getSPFConfigurationBuilder", Kind::Call},
    {HostCall::SetSPFConfiguration, "NexaCommon::setSPFConfiguration", Kind::Call},
    {HostCall::PublishAgentRegistration, "NexaCommon::publishAgentRegistration", Kind::Call},
    {HostCall::NexaCommonDestructor, "NexaCommon::~NexaCommon", Kind::Destructor},
    {HostCall::LatchConstructor, "CountDownLatch::CountDownLatch", Kind::Call},
    {HostCall::LatchCountDown, "CountDownLatch::countDown", Kind::Call},
    {HostCall::LatchWait, "CountDownLatch::wait", Kind::Call},
    {HostCall::LatchDestructor, "CountDownLatch::~CountDownLatch", Kind::Destructor},
    {HostCall::UserStorageRoot, "FolderLocations::userStorageRoot", Kind::Call},
    {HostCall::BuilderConstructor, "SPFConfigurationBuilder::SPFConfigurationBuilder",
     Kind::Constructor},
    {HostCall::Build, "SPFConfigurationBuilder::build", Kind::Call},
    {HostCall::BuilderDestructor, "SPFConfigurationBuilder::~SPFConfigurationBuilder",
     Kind::Destructor},
    {HostCall::ConfigurationConstructor, "SPFConfiguration::SPFConfiguration", Kind::Constructor},
    {HostCall::GetServicePublisherConfigurations,
     "SPFConfiguration::getServicePublisherConfigurations", Kind::Call},
    {HostCall::WaitForAllServices, "SPFConfiguration::waitForAllServices", Kind::Call},
    {HostCall::ConfigurationDestructor, "SPFConfiguration::~SPFConfiguration", Kind::Destructor},
    {HostCall::RecordConstructor,
     "SPFServicePublisherConfiguration::SPFServicePublisherConfiguration", Kind::Constructor},
    {HostCall::RecordDestructor,
     "SPFServicePublisherConfiguration::~SPFServicePublisherConfiguration", Kind::Destructor},
    {HostCall::PathConstructor, "basic_path::basic_path", Kind::Constructor},
    {HostCall::ConcatenatePathname, "fl::filesystem::detail::concatenate_pathname", Kind::Call},
    {HostCall::PathDestructor, "basic_path::~basic_path", Kind::Destructor},
    {HostCall::GetConnector, "connector::getConnector", Kind::Call},
    {HostCall::ConnectorReference, "connector::reference", Kind::Constructor},
    {HostCall::SetOption, "ConnectorApi::setOption", Kind::Call},
    {HostCall::Start, "ConnectorApi::start", Kind::Call},
    {HostCall::StopAsync, "ConnectorApi::stopAsync", Kind::Call},
    {HostCall::ShutdownAsync, "ConnectorApi::shutdownAsync", Kind::Call},
    {HostCall::ConnectorReferenceRelease, "connector::~reference", Kind::Destructor},
    {HostCall::RequestDelivered, "shutdown request", Kind::Library},
}};

// Compares each row's call with its index. If the first two rows were swapped, row 0 would hold
// the call numbered 1, the comparison 1 != 0 would hold, and the result would be false.
constexpr bool inEnumerationOrder()
{
    for (std::size_t i = 0; i < g_names.size(); ++i)
    {
        if (static_cast<std::size_t>(g_names[i].call) != i)
        {
            return false;
        }
    }
    return true;
}

// Stops the build on a misplaced row; without it, row() would quietly return another call's name
// and kind.
static_assert(inEnumerationOrder(), "the table of names follows the enumeration, one row each");

// Direct indexing with no range check: the caller must pass a real enumerator, since a number cast
// from outside the enumeration would read beyond the table.
const HostCallName& row(HostCall call)
{
    return g_names[static_cast<std::size_t>(call)];
}

} // namespace

// Hands out the table itself, not a copy, so the reference stays good for the whole run and index
// i is the call with value i.
const std::array<HostCallName, hostCallCount>& hostCallNames()
{
    return g_names;
}

// The text is a literal from the table: callers may keep the pointer and must not free it.
const char* nameOf(HostCall call)
{
    return row(call).name;
}

CallKind kindOf(HostCall call)
{
    return row(call).kind;
}

// Needs the full spelling, including case: "CountDownLatch::wait" gives LatchWait, while "wait"
// alone matches no row and gives nullopt. The scan stops at the first match, so two rows with the
// same name would leave the later one unreachable.
std::optional<HostCall> hostCallNamed(std::string_view name)
{
    for (const HostCallName& entry : g_names)
    {
        if (name == entry.name)
        {
            return entry.call;
        }
    }
    return std::nullopt;
}

} // namespace hoststub
