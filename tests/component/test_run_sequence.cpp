#include "ComponentFixture.h"

#include <boost/program_options/errors.hpp>

namespace componenttest
{
namespace
{

using hoststub::Journal;
using hoststub::Scenario;
using hoststub::ShutdownRequest;

// ---------------------------------------------------------------------------------------------
// Each result that ends run: its code, and exactly the calls that a whole run makes up to it, none
// after. The last cases are results that go on; a false publishAgentRegistration ends those so
// that run returns.

struct EndingCase
{
    const char* name;
    // Applied in order through Scenario::setResult. A row whose first answer lets run go on adds a
    // 0 for the publish call, since run would otherwise reach its final wait.
    std::vector<std::pair<HostCall, int>> results; // scripted answers
    std::size_t records;                           // publishers "p1", "p2", ...
    // Null when no publisher is to fail; otherwise one of the names that publisherNames makes for
    // this row's count.
    const char* failingPublisher;                  // whose waitForAllServices answers false
    bool realmHeld;                                // another NexaCommon holds the test's realm
    ExitCode code;
    HostCall lastCall;
    // Which of the calls named lastCall is the last one, counted from 1. It matters for
    // waitForAllServices, which run makes once per record.
    int occurrence;
};

// The test name carries the case; gtest would otherwise print the struct's bytes.
void PrintTo(const EndingCase& c, std::ostream* out)
{
    *out << c.name;
}

// One instance per row of the table. The rows differ only in the script and in the expected end,
// so a new result of run needs a row and no new test body.
class EndingResult : public ComponentTest, public ::testing::WithParamInterface<EndingCase>
{
};

TEST_P(EndingResult, ReturnsItsCodeAfterExactlyTheCallsBeforeIt)
{
    const EndingCase& c = GetParam();
    // Comes before any scripting, because wholeRunCalls resets the scenario when it is done and
    // would wipe out the row's answers. The record count is passed on so that the reference holds
    // as many waitForAllServices calls as this run could make.
    const std::vector<HostCall> whole = wholeRunCalls(c.records);
    Scenario::setRecords(publisherNames(c.records));
    if (c.failingPublisher != nullptr)
    {
        Scenario::setWaitForAllServices(c.failingPublisher, false);
    }
    for (const auto& [call, value] : c.results)
    {
        Scenario::setResult(call, value);
    }
    // Declared outside the block so that the realm stays held while run works. It is destroyed at
    // the end of the test, after the last count, so its destructor never adds to the counts of the
    // component's own.
    std::optional<nexa::rcf::common::NexaCommon> holder;
    if (c.realmHeld)
    {
        holder.emplace(cppmicroservices::BundleContext{});
        // The first check of the realm succeeds and takes it, which is what makes the component's
        // check of the same realm fail. Without this assertion a realm that was not taken would
        // show up only as a puzzling result of run.
        ASSERT_TRUE(holder->checkForConflictingNexa(testRealm()));
        // The holder's own check is a host call too and would otherwise stand in front of the
        // component's calls in the comparison.
        Journal::clear();
    }

    EXPECT_EQ(runBounded(realmArgs()), toInt(c.code));
    // For SecondOfThreeRecords the whole run holds three waitForAllServices calls; upTo stops at
    // the second, so a third wait or any later call makes the lists differ. If the named call does
    // not occur often enough, upTo gives an empty list, and the comparison fails because run has
    // made calls.
    EXPECT_EQ(hostCalls(), upTo(whole, c.lastCall, c.occurrence));

    // Every end but the normal one leaves the NexaCommon to Deactivate.
    EXPECT_EQ(Journal::count(HostCall::NexaCommonDestructor), 0u);
    // The counts go from 0 to 1 across this call: the failed run must not have released the
    // NexaCommon itself, and Deactivate must release it exactly once.
    m_daemon->Deactivate(m_context);
    EXPECT_EQ(Journal::count(HostCall::NexaCommonDestructor), 1u);
}

// Short names for the calls that the table repeats. publish also serves the tests further down,
// wherever a run has to return without a shutdown request.
constexpr HostCall storageRoots = HostCall::ConfigureStorageRoots;
constexpr HostCall discovery = HostCall::WaitForInProcessDiscoveryAndRegisterAgent;
constexpr HostCall publish = HostCall::PublishAgentRegistration;
constexpr HostCall waitForAll = HostCall::WaitForAllServices;

// The code alone does not identify an end: ConflictingHost has the same value as Ended, and three
// of the failures share -2, so the last call is what tells such rows apart. Storage roots end the
// run on 1, 2 and 3 and discovery on 1 and 2; the GoesOn rows try the values on either side, 0 and
// 4, and 0 and 3. NoRecordsNoWait expects no waitForAllServices at all, since its reference run
// has no records either.
INSTANTIATE_TEST_SUITE_P(Table, EndingResult,
                         ::testing::Values(EndingCase{"ConflictingHost",
                                                      {},
                                                      0,
                                                      nullptr,
                                                      true,
                                                      ExitCode::ConflictingHost,
                                                      HostCall::CheckForConflictingNexa,
                                                      1},
                                           EndingCase{"StorageRoots1",
                                                      {{storageRoots, 1}},
                                                      0,
                                                      nullptr,
                                                      false,
                                                      ExitCode::StorageRootUnavailable,
                                                      storageRoots,
                                                      1},
                                           EndingCase{"StorageRoots2",
                                                      {{storageRoots, 2}},
                                                      0,
                                                      nullptr,
                                                      false,
                                                      ExitCode::StorageAccessDenied,
                                                      storageRoots,
                                                      1},
                                           EndingCase{"StorageRoots3",
                                                      {{storageRoots, 3}},
                                                      0,
                                                      nullptr,
                                                      false,
                                                      ExitCode::StorageConfigurationFailed,
                                                      storageRoots,
                                                      1},
                                           EndingCase{"Discovery1",
                                                      {{discovery, 1}},
                                                      0,
                                                      nullptr,
                                                      false,
                                                      ExitCode::DiscoveryFailed,
                                                      discovery,
                                                      1},
                                           EndingCase{"Discovery2",
                                                      {{discovery, 2}},
                                                      0,
                                                      nullptr,
                                                      false,
                                                      ExitCode::AgentRegistrationFailed,
                                                      discovery,
                                                      1},
                                           EndingCase{"ServiceDependencies",
                                                      {{HostCall::WaitForServiceDependencies, 0}},
                                                      1,
                                                      nullptr,
                                                      false,
                                                      ExitCode::ServiceDependenciesMissing,
                                                      HostCall::WaitForServiceDependencies,
                                                      1},
                                           EndingCase{"Configurations",
                                                      {{HostCall::WaitForConfigurations, 0}},
                                                      1,
                                                      nullptr,
                                                      false,
                                                      ExitCode::ConfigurationsMissing,
                                                      HostCall::WaitForConfigurations,
                                                      1},
                                           EndingCase{"FirstOfOneRecord",
                                                      {},
                                                      1,
                                                      "p1",
                                                      false,
                                                      ExitCode::PublisherServicesMissing,
                                                      waitForAll,
                                                      1},
                                           EndingCase{"SecondOfThreeRecords",
                                                      {},
                                                      3,
                                                      "p2",
                                                      false,
                                                      ExitCode::PublisherServicesMissing,
                                                      waitForAll,
                                                      2},
                                           EndingCase{"PublishAgentRegistration",
                                                      {{publish, 0}},
                                                      2,
                                                      nullptr,
                                                      false,
                                                      ExitCode::RegistrationNotPublished,
                                                      publish,
                                                      1},
                                           EndingCase{"StorageRoots0GoesOn",
                                                      {{storageRoots, 0}, {publish, 0}},
                                                      1,
                                                      nullptr,
                                                      false,
                                                      ExitCode::RegistrationNotPublished,
                                                      publish,
                                                      1},
                                           EndingCase{"StorageRoots4GoesOn",
                                                      {{storageRoots, 4}, {publish, 0}},
                                                      1,
                                                      nullptr,
                                                      false,
                                                      ExitCode::RegistrationNotPublished,
                                                      publish,
                                                      1},
                                           EndingCase{"Discovery0GoesOn",
                                                      {{discovery, 0}, {publish, 0}},
                                                      1,
                                                      nullptr,
                                                      false,
                                                      ExitCode::RegistrationNotPublished,
                                                      publish,
                                                      1},
                                           EndingCase{"Discovery3GoesOn",
                                                      {{discovery, 3}, {publish, 0}},
                                                      1,
                                                      nullptr,
                                                      false,
                                                      ExitCode::RegistrationNotPublished,
                                                      publish,
                                                      1},
                                           EndingCase{"NoRecordsNoWait",
                                                      {{publish, 0}},
                                                      0,
                                                      nullptr,
                                                      false,
                                                      ExitCode::RegistrationNotPublished,
                                                      publish,
                                                      1}),
                         [](const ::testing::TestParamInfo<EndingCase>& info)
                         { return std::string(info.param.name); });

// The names stand for the codes that the host sees; a name must not drift from its code.
TEST(ExitCodes, KeepTheValuesTheHostSees)
{
    // Written as plain numbers on purpose, so that editing the enumeration cannot change both
    // sides at once. Values repeat, 0 twice and -2 three times, so a caller cannot work back from
    // a number to one name.
    const std::vector<std::pair<int, int>> codes = {
        {toInt(ExitCode::ConflictingHost), 0},
        {toInt(ExitCode::StorageRootUnavailable), -4},
        {toInt(ExitCode::StorageAccessDenied), -3},
        {toInt(ExitCode::StorageConfigurationFailed), -9},
        {toInt(ExitCode::DiscoveryFailed), -2},
        {toInt(ExitCode::AgentRegistrationFailed), -7},
        {toInt(ExitCode::ServiceDependenciesMissing), -2},
        {toInt(ExitCode::ConfigurationsMissing), -2},
        {toInt(ExitCode::PublisherServicesMissing), -16},
        {toInt(ExitCode::RegistrationNotPublished), -8},
        {toInt(ExitCode::Ended), 0},
    };
    for (const auto& [named, code] : codes)
    {
        // An expectation and not an assertion, so that one drifted code does not hide the others.
        EXPECT_EQ(named, code);
    }
}

using RunSequence = ComponentTest;

TEST_F(RunSequence, PassesTheRealmAdminAndConstructionProperties)
{
    // Three records with the second refused show two things at once: each wait gets its own
    // publisher's name, and the loop stops before p3.
    Scenario::setRecords({"p1", "p2", "p3"});
    Scenario::setWaitForAllServices("p2", false);
    ASSERT_EQ(runBounded(realmArgs()), toInt(ExitCode::PublisherServicesMissing));

    using Args = std::vector<std::vector<std::string>>;
    // argsOf gives one inner list for each call made, so these comparisons also fix the number of
    // calls: one entry means that the call was made exactly once.
    EXPECT_EQ(argsOf(HostCall::CheckForConflictingNexa), (Args{{testRealm()}}));
    EXPECT_EQ(argsOf(HostCall::ConfigureRealmID), (Args{{testRealm(), "admin"}}));
    EXPECT_EQ(argsOf(HostCall::ConfigureStorageRoots), (Args{{testRealm(), "admin"}}));
    EXPECT_EQ(argsOf(HostCall::WaitForInProcessDiscoveryAndRegisterAgent), (Args{{"admin"}}));
    EXPECT_EQ(argsOf(HostCall::WaitForServiceDependencies), (Args{{"mode=vela"}}));
    EXPECT_EQ(argsOf(HostCall::WaitForConfigurations), (Args{{"mode=vela", "admin"}}));
    EXPECT_EQ(argsOf(HostCall::GetSPFConfigurationBuilder), (Args{{"mode=vela", ""}}));
    // Both waits carry the same first argument, so it is given anew to each publisher and not
    // reduced by the time the one before has used. There is no entry for p3.
    EXPECT_EQ(argsOf(HostCall::WaitForAllServices), (Args{{"60000", "p1"}, {"60000", "p2"}}));
}

TEST_F(RunSequence, ModifiedChangesNothing)
{
    // The new map differs in both ways that could show: another value for a key that exists, and a
    // key that is new. If the component took it over, the property text recorded below would no
    // longer be mode=vela.
    m_daemon->Modified(
        m_context, std::make_shared<cppmicroservices::AnyMap>(
                       cppmicroservices::AnyMap{{"mode", std::string("changed")}, {"extra", 1}}));
    EXPECT_TRUE(Journal::entries().empty());
    // Refusing the publish call ends the run late enough for all three calls that take the
    // properties to have been made.
    Scenario::setResult(publish, 0);
    ASSERT_EQ(runBounded(realmArgs()), toInt(ExitCode::RegistrationNotPublished));

    using Args = std::vector<std::vector<std::string>>;
    EXPECT_EQ(argsOf(HostCall::WaitForServiceDependencies), (Args{{"mode=vela"}}));
    EXPECT_EQ(argsOf(HostCall::WaitForConfigurations), (Args{{"mode=vela", "admin"}}));
    EXPECT_EQ(argsOf(HostCall::GetSPFConfigurationBuilder), (Args{{"mode=vela", ""}}));
}

TEST_F(RunSequence, MissingRealmOptionFailsBeforeAnyHostCall)
{
    // The list does hold an option, just not the required one, so the error comes from the check
    // for required options and not from an empty list. RunThread hands the exception over to this
    // thread with its type unchanged, which is what EXPECT_THROW relies on.
    EXPECT_THROW(runBounded({"servicehost", "--realm", "alpha"}),
                 boost::program_options::required_option);
    EXPECT_TRUE(Journal::entries().empty());
}

// ---------------------------------------------------------------------------------------------
// Normal end through each of the three requests.

struct RequestCase
{
    const char* name;
    ShutdownRequest kind;
    // The text the journal records for this kind of request when it is delivered.
    const char* rendered;
};

// The test name carries the case; gtest would otherwise print the struct's bytes.
void PrintTo(const RequestCase& c, std::ostream* out)
{
    *out << c.name;
}

class NormalEnd : public ComponentTest, public ::testing::WithParamInterface<RequestCase>
{
};

TEST_P(NormalEnd, TearsDownAndReturnsZero)
{
    Scenario::setRecords({"p1"});
    RunThread run(*m_daemon, realmArgs());
    // The request must not be delivered before run has exposed its shutdown handle. Waiting for
    // the latch wait makes sure of that, and also that the request ends a run already waiting, not
    // one still starting; EarlyRequest covers the latter.
    ASSERT_TRUE(Journal::waitFor(HostCall::LatchWait, bound));
    ASSERT_TRUE(hoststub::deliverShutdown(GetParam().kind));
    EXPECT_EQ(run.result(), toInt(ExitCode::Ended));

    // The whole list is compared, so a second delivery or one of another kind fails as well.
    EXPECT_EQ(argsOf(HostCall::RequestDelivered),
              (std::vector<std::vector<std::string>>{{GetParam().rendered}}));
    // The teardown: the common library released, the connector stopped and shut down.
    EXPECT_EQ(Journal::count(HostCall::NexaCommonDestructor), 1u);
    EXPECT_EQ(Journal::count(HostCall::StopAsync), 1u);
    EXPECT_EQ(Journal::count(HostCall::ShutdownAsync), 1u);

    // m_common is empty now: Deactivate destroys no second NexaCommon, and run needs a new one.
    m_daemon->Deactivate(m_context);
    // The count goes on from the run, so an unchanged 1 means that Deactivate found nothing left
    // to release.
    EXPECT_EQ(Journal::count(HostCall::NexaCommonDestructor), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, NormalEnd,
    ::testing::Values(RequestCase{"Shutdown", ShutdownRequest::Shutdown, "shutdown"},
                      RequestCase{"Stop", ShutdownRequest::Stop, "stop"},
                      RequestCase{"Terminate", ShutdownRequest::Terminate, "terminate"}),
    [](const ::testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// A request during steps 7 to 15 lets them run to their end; the wait then returns at once.

class EarlyRequest : public ComponentTest, public ::testing::WithParamInterface<HostCall>
{
};

TEST_P(EarlyRequest, LetsTheStepsFinishAndRunReturnsZero)
{
    // The reference run is itself ended by a request, made at exposeShutdownInterface. hostCalls
    // leaves out the library's count-down, so the moment of a request leaves no trace in the list
    // and the two runs can be compared in full. One record is needed here, or the
    // waitForAllServices case would never reach its call.
    const std::vector<HostCall> whole = wholeRunCalls(1);
    Scenario::setRecords({"p1"});
    // The request is made from within run's own call, so no waiting on the journal is needed
    // before it. It has to be set after wholeRunCalls, whose reset would drop it.
    Scenario::requestShutdownAt(GetParam(), ShutdownRequest::Terminate);
    RunThread run(*m_daemon, realmArgs());
    EXPECT_EQ(run.result(), toInt(ExitCode::Ended));
    // Equality with the whole run shows both halves: no step was skipped after the early request,
    // and the teardown followed as usual.
    EXPECT_EQ(hostCalls(), whole);
    EXPECT_EQ(Journal::count(HostCall::RequestDelivered), 1u);
}

INSTANTIATE_TEST_SUITE_P(Steps7To15, EarlyRequest,
                         ::testing::Values(HostCall::WaitForServiceDependencies,
                                           HostCall::WaitForConfigurations, HostCall::GetConnector,
                                           HostCall::Start, HostCall::GetSPFConfigurationBuilder,
                                           HostCall::WaitForAllServices,
                                           HostCall::SetSPFConfiguration,
                                           HostCall::PublishAgentRegistration),
                         [](const ::testing::TestParamInfo<HostCall>& info)
                         {
                             const std::string call = hoststub::nameOf(info.param);
                             // Keeps what follows the last colon, because gtest accepts only
                             // letters, digits and underscores in a parameter's name. For a name
                             // without a colon, rfind gives npos, npos + 1 wraps to 0, and the
                             // whole name is kept.
                             return call.substr(call.rfind(':') + 1);
                         });

// ---------------------------------------------------------------------------------------------
// A host call that throws: the one table of them, a row for every host call of a run, is the
// fault-injection table in tests/reliability/test_fault_injection.cpp.

// ---------------------------------------------------------------------------------------------
// Release order of run's objects: records, configuration, builder, certificate folder, connector
// reference, and the handle's latch once nobody else holds the handle.

using ReleaseOrder = ComponentTest;

// Takes the expected text from the run's own journal, so that the tests need not repeat how the
// path is put together. It has to be called after the run, and it needs an environment in which at
// least one of the two files is appended to the folder.
std::string certFolderText()
{
    // The second append extends the certificate folder's copy: its text before is the folder's.
    const auto appends = argsOf(HostCall::ConcatenatePathname);
    // With fewer than two appends, index 1 would read past the end; the marker text makes the
    // comparison fail readably instead.
    return appends.size() > 1 ? appends[1][0] : "<no second append>";
}

hoststub::Entry entry(HostCall call, std::vector<std::string> args = {})
{
    // Leaving the arguments out gives an entry with an empty list, which matches only a destructor
    // recorded without arguments.
    return hoststub::Entry{call, std::move(args)};
}

TEST_F(ReleaseOrder, NormalEnd)
{
    Scenario::setRecords({"p1", "p2"});
    RunThread run(*m_daemon, realmArgs());
    ASSERT_TRUE(Journal::waitFor(HostCall::LatchWait, bound));
    ASSERT_TRUE(hoststub::deliverShutdown(ShutdownRequest::Stop));
    ASSERT_EQ(run.result(), toInt(ExitCode::Ended));

    // Apart from the records, which go in list order, this is the reverse of the order in which
    // run obtained the objects. The configuration is moved-from because its contents went to
    // setSPFConfiguration. The NexaCommon does not appear, as it is gone before the connector is
    // stopped; that leaves run's handle as the last holder, so the latch goes at the very end.
    EXPECT_EQ(destructorsAfter(HostCall::ShutdownAsync),
              (std::vector<hoststub::Entry>{
                  entry(HostCall::RecordDestructor, {"p1"}),
                  entry(HostCall::RecordDestructor, {"p2"}),
                  entry(HostCall::ConfigurationDestructor, {"moved-from"}),
                  entry(HostCall::BuilderDestructor),
                  entry(HostCall::PathDestructor, {certFolderText()}),
                  entry(HostCall::ConnectorReferenceRelease),
                  entry(HostCall::LatchDestructor),
              }));
}

TEST_F(ReleaseOrder, FailureReturnKeepsTheHandleWithTheLibrary)
{
    Scenario::setRecords({"p1"});
    Scenario::setWaitForAllServices("p1", false);
    ASSERT_EQ(runBounded(realmArgs()), toInt(ExitCode::PublisherServicesMissing));

    // Two differences from the normal end: the configuration still has its contents, since run
    // returned before handing them over, and no latch destructor follows, since the NexaCommon is
    // still alive and holds a copy of the handle.
    EXPECT_EQ(destructorsAfter(HostCall::WaitForAllServices),
              (std::vector<hoststub::Entry>{
                  entry(HostCall::RecordDestructor, {"p1"}),
                  entry(HostCall::ConfigurationDestructor),
                  entry(HostCall::BuilderDestructor),
                  entry(HostCall::PathDestructor, {certFolderText()}),
                  entry(HostCall::ConnectorReferenceRelease),
              }));
    // The handle goes with the library's copy.
    m_daemon->Deactivate(m_context);
    // Starts after the last entry of the run itself, so only what Deactivate caused is compared:
    // the NexaCommon first, then the latch that its copy of the handle kept alive.
    EXPECT_EQ(destructorsAfter(HostCall::ConnectorReferenceRelease),
              (std::vector<hoststub::Entry>{entry(HostCall::NexaCommonDestructor),
                                            entry(HostCall::LatchDestructor)}));
}

TEST_F(ReleaseOrder, HostCallThrows)
{
    Scenario::setRecords({"p1"});
    // The publish call comes after setSPFConfiguration, so the unwinding finds the configuration
    // already moved-from, unlike in the failure return above.
    Scenario::throwAt(HostCall::PublishAgentRegistration,
                      std::make_exception_ptr(HostFailure("registration failed")));
    EXPECT_THROW(runBounded(realmArgs()), HostFailure);

    // Unwinding must release the same objects in the same order as a return does. The latch is
    // missing here as well, because the exception leaves the NexaCommon with the component.
    EXPECT_EQ(destructorsAfter(HostCall::PublishAgentRegistration),
              (std::vector<hoststub::Entry>{
                  entry(HostCall::RecordDestructor, {"p1"}),
                  entry(HostCall::ConfigurationDestructor, {"moved-from"}),
                  entry(HostCall::BuilderDestructor),
                  entry(HostCall::PathDestructor, {certFolderText()}),
                  entry(HostCall::ConnectorReferenceRelease),
              }));
    m_daemon->Deactivate(m_context);
    EXPECT_EQ(Journal::count(HostCall::NexaCommonDestructor), 1u);
}

// ---------------------------------------------------------------------------------------------
// A component without a NexaCommon refuses to run, before parsing and before any host call.

class NoNexaCommon : public ComponentTest,
                     public ::testing::WithParamInterface<std::pair<const char*, int>>
{
protected:
    // Takes the component by reference so that the same check serves one that was never activated,
    // one that was deactivated and one that has already run.
    void expectRefused(nexa::rcf::vela::NexaVelaDaemon& daemon)
    {
        // Drops what the way here has recorded, such as the destructor that Deactivate causes, so
        // that the final check sees only this call of run.
        Journal::clear();
        // The order of the handlers matters: boost's program_options::error derives from
        // std::logic_error, so with the general handler first a parsing error would be taken for
        // the refusal.
        try
        {
            // No realm option: parsing first would raise the option library's error instead.
            daemon.run({});
            ADD_FAILURE() << "run did not refuse";
        }
        catch (const boost::program_options::error& error)
        {
            ADD_FAILURE() << "the argument list was parsed: " << error.what();
        }
        catch (const std::logic_error& error)
        {
            // Other standard exceptions, std::out_of_range for one, are logic errors too; the text
            // tells the intended refusal from those.
            EXPECT_NE(std::string(error.what()).find("NexaCommon"), std::string::npos);
        }
        EXPECT_TRUE(Journal::entries().empty());
    }
};

TEST_F(NoNexaCommon, BeforeActivate)
{
    // A component of its own, because the fixture's m_daemon has been activated already.
    nexa::rcf::vela::NexaVelaDaemon daemon(m_properties, m_admin);
    expectRefused(daemon);
}

TEST_F(NoNexaCommon, AfterDeactivate)
{
    m_daemon->Deactivate(m_context);
    expectRefused(*m_daemon);
}

TEST_F(NoNexaCommon, SecondRunAfterNormalEnd)
{
    // Set at the last call before the final wait, so the run goes through all its steps and ends
    // normally without this thread having to deliver anything.
    Scenario::requestShutdownAt(HostCall::PublishAgentRegistration, ShutdownRequest::Stop);
    {
        // The block ends the thread object before the component is used again from this thread.
        RunThread run(*m_daemon, realmArgs());
        ASSERT_EQ(run.result(), toInt(ExitCode::Ended));
    }
    // A normal end releases the NexaCommon during the teardown, so the component is in the same
    // state as after Deactivate although nobody called it.
    expectRefused(*m_daemon);
    // Activating again makes it runnable again.
    m_daemon->Activate(m_context);
    Scenario::setResult(publish, 0);
    EXPECT_EQ(runBounded(realmArgs()), toInt(ExitCode::RegistrationNotPublished));
}

// ---------------------------------------------------------------------------------------------
// Lifecycle hooks.

class Lifecycle : public ComponentTest
{
protected:
    // An activated component that alone holds its admin and its properties, whose releases are
    // noted in m_released beside the NexaCommon's, which the journal shows.
    std::shared_ptr<NexaVelaDaemon> soleOwner()
    {
        // The deleter notes the release at the moment the last reference goes. The local pointers
        // here and below end with this function, so from then on the component is the sole owner
        // and a note means that the component let go. The deleters capture the fixture, so the
        // component must not outlive it.
        const std::shared_ptr<FakeConfigurationAdmin> admin(new FakeConfigurationAdmin,
                                                            [this](FakeConfigurationAdmin* released)
                                                            {
                                                                m_released.emplace_back("admin");
                                                                delete released;
                                                            });
        const std::shared_ptr<cppmicroservices::AnyMap> properties(
            new cppmicroservices::AnyMap{{"mode", std::string("vela")}},
            [this](cppmicroservices::AnyMap* released)
            {
                m_released.emplace_back("properties");
                delete released;
            });
        auto daemon = std::make_shared<NexaVelaDaemon>(properties, admin);
        daemon->Activate(m_context);
        // The NexaCommon is created inside the component, where no deleter can be attached, so its
        // release is noted through the journal's call instead. All three notes then land in one
        // list and their order can be compared.
        Scenario::onCall(HostCall::NexaCommonDestructor,
                         [this] { m_released.emplace_back("NexaCommon"); });
        return daemon;
    }

    // Names in the order of release. A release that is missing, repeated or out of turn changes
    // the list, so one comparison covers all three.
    std::vector<std::string> m_released;
};

TEST_F(Lifecycle, ActivateAgainReplacesTheNexaCommonAfterCreatingTheNewOne)
{
    m_daemon->Activate(m_context);
    // The fixture has activated the component once already, so the destructor is that of the first
    // NexaCommon. Coming second, it shows that the old one is kept until the new one is complete.
    EXPECT_EQ(Journal::calls(), (std::vector<HostCall>{HostCall::NexaCommonConstructor,
                                                       HostCall::NexaCommonDestructor}));
}

TEST_F(Lifecycle, DeactivateReleasesTheNexaCommonThenTheAdminAndDestructionTheProperties)
{
    auto daemon = soleOwner();
    daemon->Deactivate(m_context);
    // The properties are not in the list yet: a deactivated component still holds them, and they
    // are what a later Activate and run would use.
    EXPECT_EQ(m_released, (std::vector<std::string>{"NexaCommon", "admin"}));
    daemon.reset();
    // The list was not cleared, so this also shows that destruction releases neither the
    // NexaCommon nor the admin a second time.
    EXPECT_EQ(m_released, (std::vector<std::string>{"NexaCommon", "admin", "properties"}));
}

TEST_F(Lifecycle, DestructionReleasesTheNexaCommonThenTheAdminThenTheProperties)
{
    auto daemon = soleOwner();
    // Without a Deactivate first, destruction alone has to keep the same order: the NexaCommon
    // goes while the admin and the properties are still there.
    daemon.reset();
    EXPECT_EQ(m_released, (std::vector<std::string>{"NexaCommon", "admin", "properties"}));
}

} // namespace
} // namespace componenttest
