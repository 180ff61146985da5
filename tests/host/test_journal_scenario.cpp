#include "HostTestSupport.h"

#include "nexa/rcf/common/NexaCommon.h"

#include <atomic>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>

namespace hosttest
{
namespace
{

using hoststub::Entry;
using hoststub::Journal;
using hoststub::Scenario;
using hoststub::ShutdownRequest;
using nexa::rcf::common::NexaCommon;

using JournalTest = ScenarioTest;

TEST_F(JournalTest, RecordsInOrderAndCounts)
{
    Journal::record(HostCall::Start, {"1"});
    Journal::record(HostCall::Build);
    Journal::record(HostCall::Start, {"2"});
    const std::vector<Entry> expected{
        {HostCall::Start, {"1"}}, {HostCall::Build, {}}, {HostCall::Start, {"2"}}};
    EXPECT_EQ(Journal::entries(), expected);
    EXPECT_EQ(Journal::calls(),
              (std::vector<HostCall>{HostCall::Start, HostCall::Build, HostCall::Start}));
    EXPECT_EQ(Journal::count(HostCall::Start), 2u);
    EXPECT_EQ(Journal::count(HostCall::StopAsync), 0u);
    Journal::clear();
    EXPECT_TRUE(Journal::entries().empty());
    EXPECT_EQ(Journal::count(HostCall::Start), 0u);
}

TEST_F(JournalTest, WaitForSeesEntriesFromOtherThreadsAndTimesOut)
{
    EXPECT_FALSE(Journal::waitFor(HostCall::LatchWait, 20ms));
    std::thread writer(
        []
        {
            for (int i = 0; i < 3; ++i)
            {
                Journal::record(HostCall::LatchWait);
            }
        });
    EXPECT_TRUE(Journal::waitFor(HostCall::LatchWait, bound, 3));
    writer.join();
    EXPECT_FALSE(Journal::waitFor(HostCall::LatchWait, 20ms, 4));
}

TEST_F(JournalTest, DisabledJournalRecordsNothing)
{
    Journal::setEnabled(false);
    Journal::record(HostCall::Build);
    Journal::setEnabled(true);
    Journal::record(HostCall::Start);
    EXPECT_EQ(Journal::calls(), std::vector<HostCall>{HostCall::Start});
}

// A NexaCommon, made after the reset, with its construction cleared from the journal.
class NexaCommonTest : public ScenarioTest
{
protected:
    void SetUp() override
    {
        ScenarioTest::SetUp();
        common = std::make_unique<NexaCommon>(cppmicroservices::BundleContext{});
        Journal::clear();
    }
    void TearDown() override
    {
        // The instance goes before the base class tears down. Tests may already have reset common
        // themselves; a second reset of an empty pointer does nothing.
        common.reset();
        ScenarioTest::TearDown();
    }

    std::unique_ptr<NexaCommon> common;
    std::shared_ptr<FakeConfigurationAdmin> admin = std::make_shared<FakeConfigurationAdmin>();
    // The keys are given as mode, count, but the expected rendering is "count=3;mode=vela", so
    // expectations must not be written in the order of this list.
    cppmicroservices::AnyMap properties{{"mode", std::string("vela")}, {"count", 3}};
};

struct ResultCase
{
    HostCall call;
    std::function<int(NexaCommon&)> invoke;
    // The answer before setResult is used. ResultsFollowTheScenario also reads it as the kind of
    // call: 1 means bool, otherwise an enumeration. An enumeration that defaults to 1 would
    // therefore be checked by the wrong rule.
    int byDefault;
};

std::vector<ResultCase> resultCases()
{
    const cppmicroservices::AnyMap none;
    return {
        {HostCall::ConfigureStorageRoots,
         [](NexaCommon& c) { return int(c.configureStorageRoots("alpha", nullptr)); }, 0},
        {HostCall::WaitForInProcessDiscoveryAndRegisterAgent,
         [](NexaCommon& c) { return int(c.waitForInProcessDiscoveryAndRegisterAgent(nullptr)); },
         0},
        {HostCall::WaitForServiceDependencies,
         [none](NexaCommon& c) { return int(c.waitForServiceDependencies(none)); }, 1},
        {HostCall::WaitForConfigurations,
         [none](NexaCommon& c) { return int(c.waitForConfigurations(none, nullptr)); }, 1},
        {HostCall::PublishAgentRegistration,
         [](NexaCommon& c) { return int(c.publishAgentRegistration()); }, 1},
    };
}

TEST_F(NexaCommonTest, ResultsFollowTheScenario)
{
    for (const ResultCase& c : resultCases())
    {
        SCOPED_TRACE(c.call);
        // The default has to be checked before the row's first setResult, because a scripted
        // result stays in force for later calls of that name.
        EXPECT_EQ(c.invoke(*common), c.byDefault);
        Scenario::setResult(c.call, 0);
        EXPECT_EQ(c.invoke(*common), 0);
        // Scripting 3 tells the two kinds apart: checkForConflictingNexa turns it into true and
        // gives 1, while configureStorageRoots gives 3.
        Scenario::setResult(c.call, 3);
        // Bool calls answer true for anything but 0; the enumerations answer the value itself.
        EXPECT_EQ(c.invoke(*common), c.byDefault == 1 ? 1 : 3);
        EXPECT_EQ(c.invoke(*common), c.byDefault == 1 ? 1 : 3)
            << "a result holds for each later call";
    }
}

TEST_F(NexaCommonTest, ArgumentsAreRenderedAsAgreed)
{
    common->configureRealmID("alpha", admin);
    common->configureStorageRoots("alpha", nullptr);
    common->waitForInProcessDiscoveryAndRegisterAgent(admin);
    common->waitForServiceDependencies(properties);
    common->waitForConfigurations(properties, admin);
    common->getSPFConfigurationBuilder(properties, "");
    const std::vector<Entry> expected{
        {HostCall::ConfigureRealmID, {"alpha", "admin"}},
        {HostCall::ConfigureStorageRoots, {"alpha", "null"}},
        {HostCall::WaitForInProcessDiscoveryAndRegisterAgent, {"admin"}},
        {HostCall::WaitForServiceDependencies, {"count=3;mode=vela"}},
        {HostCall::WaitForConfigurations, {"count=3;mode=vela", "admin"}},
        {HostCall::GetSPFConfigurationBuilder, {"count=3;mode=vela", ""}},
        {HostCall::BuilderConstructor, {}},
        {HostCall::BuilderDestructor, {}},
    };
    EXPECT_EQ(Journal::entries(), expected);
}

// A type of its own, so that the tests cannot mistake another runtime_error for the scripted one.
struct HostFailure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

TEST_F(NexaCommonTest, ThrowAtHitsTheGivenOccurrenceOnly)
{
    Scenario::throwAt(HostCall::PublishAgentRegistration,
                      std::make_exception_ptr(HostFailure("registry down")), 2);
    EXPECT_TRUE(common->publishAgentRegistration());
    try
    {
        common->publishAgentRegistration();
        ADD_FAILURE() << "the second call did not throw";
    }
    catch (const HostFailure& error)
    {
        EXPECT_STREQ(error.what(), "registry down");
    }
    EXPECT_TRUE(common->publishAgentRegistration());
    // The failing call is journaled like any other.
    EXPECT_EQ(Journal::count(HostCall::PublishAgentRegistration), 3u);
}

// An action runs on the thread that makes the call, after the call is journaled and outside the
// scenario's lock: it may read the journal and script the call's own answer.
TEST_F(NexaCommonTest, ActionRunsOnTheCallingThreadOutsideTheLock)
{
    std::thread::id ranOn;
    std::size_t journaled = 0;
    Scenario::onCall(HostCall::WaitForConfigurations,
                     [&]
                     {
                         ranOn = std::this_thread::get_id();
                         journaled = Journal::count(HostCall::WaitForConfigurations);
                         Scenario::setResult(HostCall::WaitForConfigurations, 0);
                     });
    auto call = std::async(std::launch::async,
                           [this] { return common->waitForConfigurations(properties, admin); });
    ASSERT_EQ(call.wait_for(bound), std::future_status::ready) << "the action deadlocked";
    EXPECT_FALSE(call.get()) << "the answer the action scripted counts for the call itself";
    EXPECT_EQ(journaled, 1u);
    EXPECT_NE(ranOn, std::this_thread::get_id());
}

TEST_F(NexaCommonTest, BlockedCallWaitsForRelease)
{
    Scenario::blockAt(HostCall::WaitForConfigurations);
    auto call = std::async(std::launch::async,
                           [this] { return common->waitForConfigurations(properties, admin); });
    ASSERT_TRUE(Scenario::waitUntilBlocked(HostCall::WaitForConfigurations, bound));
    EXPECT_EQ(Journal::count(HostCall::WaitForConfigurations), 1u);
    EXPECT_EQ(call.wait_for(0ms), std::future_status::timeout);
    Scenario::release(HostCall::WaitForConfigurations);
    ASSERT_EQ(call.wait_for(bound), std::future_status::ready);
    EXPECT_TRUE(call.get());
    // One block, one call: the next goes through.
    EXPECT_TRUE(common->waitForConfigurations(properties, admin));
}

TEST_F(NexaCommonTest, ReleaseBeforeTheCallDisarmsTheBlock)
{
    Scenario::blockAt(HostCall::PublishAgentRegistration);
    Scenario::release(HostCall::PublishAgentRegistration);
    auto call =
        std::async(std::launch::async, [this] { return common->publishAgentRegistration(); });
    ASSERT_EQ(call.wait_for(bound), std::future_status::ready);
    EXPECT_FALSE(Scenario::waitUntilBlocked(HostCall::PublishAgentRegistration, 0ms));
}

TEST_F(NexaCommonTest, ResetFreesABlockedCall)
{
    Scenario::blockAt(HostCall::PublishAgentRegistration);
    auto call =
        std::async(std::launch::async, [this] { return common->publishAgentRegistration(); });
    ASSERT_TRUE(Scenario::waitUntilBlocked(HostCall::PublishAgentRegistration, bound));
    Scenario::reset();
    EXPECT_EQ(call.wait_for(bound), std::future_status::ready);
}

// A handle that counts its requests and the threads they came on.
class CountingShutdown : public nexa::Shutdown
{
public:
    void shutdown(std::vector<std::string> args) override { note("shutdown", args.size()); }
    void stop() override { note("stop", 0); }
    void terminate() override { note("terminate", 0); }

    // Returns a copy made under the lock, so the caller can compare it while another thread adds a
    // request.
    std::vector<std::string> requests()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    bool cameOnTheCallersThread()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_onCallerThread;
    }

    // Taken when the handle is constructed, so the handle must be made on the thread that later
    // makes the calls under test.
    std::thread::id caller = std::this_thread::get_id();
    // Read without the lock, so it has to be set before the handle is published.
    std::exception_ptr toThrow;

private:
    // Notes the request first and throws afterwards, so a refused request is still listed. The
    // inner block releases the mutex before the exception leaves.
    void note(const std::string& what, std::size_t)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(what);
            // Once true it stays true: a later request on another thread does not hide an earlier
            // one on the caller's thread.
            m_onCallerThread = m_onCallerThread || std::this_thread::get_id() == caller;
        }
        if (toThrow)
        {
            std::rethrow_exception(toThrow);
        }
    }
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
    bool m_onCallerThread = false;
};

struct RequestCase
{
    ShutdownRequest kind;
    // Has to equal both the string that CountingShutdown notes and the argument of the journaled
    // "shutdown request". It is also used in the test name, so it may hold only characters gtest
    // accepts there.
    const char* name;
};

// Test names carry the case name; gtest shows nothing else of it.
void PrintTo(const RequestCase& c, std::ostream* os)
{
    *os << c.name;
}

// WithParamInterface adds just the parameter; TestWithParam would bring in a second testing::Test
// base beside the fixture's.
class ShutdownRequests : public NexaCommonTest, public ::testing::WithParamInterface<RequestCase>
{
};

TEST_P(ShutdownRequests, ScriptedRequestComesFirstOnALibraryThread)
{
    auto handle = std::make_shared<CountingShutdown>();
    common->exposeShutdownInterface(handle);
    Scenario::requestShutdownAt(HostCall::WaitForConfigurations, GetParam().kind);
    EXPECT_TRUE(handle->requests().empty());
    common->waitForConfigurations(properties, nullptr);
    EXPECT_EQ(handle->requests(), std::vector<std::string>{GetParam().name});
    EXPECT_FALSE(handle->cameOnTheCallersThread());
    const std::vector<HostCall> calls{HostCall::ExposeShutdownInterface,
                                      HostCall::WaitForConfigurations, HostCall::RequestDelivered};
    EXPECT_EQ(Journal::calls(), calls);
    EXPECT_EQ(entriesNamed(HostCall::RequestDelivered).at(0).args,
              std::vector<std::string>{GetParam().name});
    // Once only.
    common->waitForConfigurations(properties, nullptr);
    EXPECT_EQ(handle->requests().size(), 1u);
}

TEST_P(ShutdownRequests, DeliverShutdownUsesThePublishedHandle)
{
    EXPECT_FALSE(hoststub::deliverShutdown(GetParam().kind));
    auto handle = std::make_shared<CountingShutdown>();
    common->exposeShutdownInterface(handle);
    EXPECT_TRUE(hoststub::deliverShutdown(GetParam().kind));
    EXPECT_EQ(handle->requests(), std::vector<std::string>{GetParam().name});
    EXPECT_FALSE(handle->cameOnTheCallersThread());
}

INSTANTIATE_TEST_SUITE_P(Kinds, ShutdownRequests,
                         ::testing::Values(RequestCase{ShutdownRequest::Shutdown, "shutdown"},
                                           RequestCase{ShutdownRequest::Stop, "stop"},
                                           RequestCase{ShutdownRequest::Terminate, "terminate"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A request scripted for the publishing call itself goes to the handle being published.
TEST_F(NexaCommonTest, RequestAtExposeReachesTheNewHandle)
{
    auto handle = std::make_shared<CountingShutdown>();
    Scenario::requestShutdownAt(HostCall::ExposeShutdownInterface, ShutdownRequest::Stop);
    common->exposeShutdownInterface(handle);
    EXPECT_EQ(handle->requests(), std::vector<std::string>{"stop"});
}

TEST_F(NexaCommonTest, HandleExceptionReachesTheDeliverer)
{
    auto handle = std::make_shared<CountingShutdown>();
    handle->toThrow = std::make_exception_ptr(HostFailure("refused"));
    common->exposeShutdownInterface(handle);
    EXPECT_THROW(hoststub::deliverShutdown(ShutdownRequest::Stop), HostFailure);
}

TEST_F(NexaCommonTest, DestructionGivesUpTheHandleUnlessKept)
{
    for (const bool keep : {false, true})
    {
        SCOPED_TRACE(keep ? "kept" : "given up");
        Scenario::setKeepShutdownHandle(keep);
        auto instance = std::make_unique<NexaCommon>(cppmicroservices::BundleContext{});
        auto handle = std::make_shared<CountingShutdown>();
        instance->exposeShutdownInterface(handle);
        EXPECT_EQ(Scenario::publishedHandle().lock(), handle);
        instance.reset();
        EXPECT_EQ(Scenario::publishedHandle().expired(), !keep);
        EXPECT_EQ(hoststub::deliverShutdown(ShutdownRequest::Stop), keep);
    }
}

// Two instances live side by side for a moment; the older one going must not take away the
// handle that the newer one published.
TEST_F(NexaCommonTest, OlderInstanceLeavesTheNewerHandle)
{
    auto older = std::make_shared<CountingShutdown>();
    common->exposeShutdownInterface(older);
    auto newer = std::make_unique<NexaCommon>(cppmicroservices::BundleContext{});
    auto handle = std::make_shared<CountingShutdown>();
    newer->exposeShutdownInterface(handle);
    // common published first and was then replaced, so its destruction must compare handles, or
    // owners, before withdrawing anything.
    common.reset();
    EXPECT_EQ(Scenario::publishedHandle().lock(), handle);
    newer.reset();
    EXPECT_TRUE(Scenario::publishedHandle().expired());
}

TEST_F(NexaCommonTest, EmptyHandleIsRefused)
{
    EXPECT_THROW(common->exposeShutdownInterface(nullptr), std::invalid_argument);
    EXPECT_TRUE(Scenario::publishedHandle().expired());
}

TEST_F(NexaCommonTest, DestructorIsJournaledWithoutTheLibrarysOwnObjects)
{
    common->getFolderLocations();
    Journal::clear();
    common.reset();
    EXPECT_EQ(Journal::calls(), std::vector<HostCall>{HostCall::NexaCommonDestructor});
}

} // namespace
} // namespace hosttest
