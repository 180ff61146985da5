// The order of the host calls that the host's libraries rely on, written down once: the common
// library's steps, the connector's settings before its start, the common library gone before the
// connector's two awaited stop steps. Every other test asserts what it is about and lets the order
// be, so that a change of the order fails here alone.
#include "ComponentFixture.h"

namespace componenttest
{
namespace
{

using hoststub::Journal;

// A whole run with a secure port, both certificate locations and two service publishers.
const std::vector<HostCall> wholeRunInOrder = {
    HostCall::CheckForConflictingNexa,
    HostCall::ConfigureRealmID,
    HostCall::ConfigureStorageRoots,
    HostCall::WaitForInProcessDiscoveryAndRegisterAgent,
    HostCall::LatchConstructor,
    HostCall::ExposeShutdownInterface,
    HostCall::WaitForServiceDependencies,
    HostCall::WaitForConfigurations,
    HostCall::GetConnector,
    HostCall::SetOption, // securePort
    HostCall::GetFolderLocations,
    HostCall::UserStorageRoot,
    HostCall::ConcatenatePathname, // the certificate folder
    HostCall::ConcatenatePathname, // its certificate file
    HostCall::SetOption,           // certificateLocation
    HostCall::ConcatenatePathname, // its private-key file
    HostCall::SetOption,           // pkeyLocation
    HostCall::Start,
    HostCall::GetSPFConfigurationBuilder,
    HostCall::Build,
    HostCall::GetServicePublisherConfigurations,
    HostCall::WaitForAllServices, // the first publisher
    HostCall::WaitForAllServices, // the second
    HostCall::SetSPFConfiguration,
    HostCall::PublishAgentRegistration,
    HostCall::LatchWait,
    HostCall::NexaCommonDestructor,
    HostCall::StopAsync,
    HostCall::ShutdownAsync,
};

using CallOrder = ComponentTest;

TEST_F(CallOrder, AWholeRunMakesTheHostCallsInTheOrderTheLibrariesRelyOn)
{
    EnvGuard::set("TX_NEXA_CONNECTOR_SECURE_PORT", std::string("443"));
    Scenario::setRecords({"p1", "p2"});
    RunThread run(*m_daemon, realmArgs());
    ASSERT_TRUE(Journal::waitFor(HostCall::LatchWait, bound));
    ASSERT_TRUE(hoststub::deliverShutdown(hoststub::ShutdownRequest::Stop));
    ASSERT_EQ(run.result(), toInt(ExitCode::Ended));

    // The calls run made (not the library's count-down when it delivers the request), and the
    // teardown's release of the common library among them.
    std::vector<HostCall> made;
    for (const HostCall call : Journal::calls())
    {
        const bool byRun =
            hoststub::kindOf(call) == hoststub::CallKind::Call && call != HostCall::LatchCountDown;
        if (byRun || call == HostCall::NexaCommonDestructor)
        {
            made.push_back(call);
        }
    }
    EXPECT_EQ(made, wholeRunInOrder);
}

} // namespace
} // namespace componenttest
