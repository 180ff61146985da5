#include "HostTestSupport.h"

#include "connector/ConnectorApi.h"
#include "hoststub/ConnectorProbe.h"

#include <future>
#include <stdexcept>
#include <thread>
#include <typeinfo>

namespace hosttest
{
namespace
{

using connector::ConnectorFuture;
using connector::FutureState;
using hoststub::ConnectorProbe;
using hoststub::FutureScript;
using hoststub::Scenario;

const std::string alreadyReturned =
    "Future already returned it's value or has an associated continuation.";

// An exception type of the connector's own: a failed operation must reach the waiter with it.
struct ConnectorFailure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

enum class Outcome
{
    Returns,
    ThrowsConnectorFailure,
    ThrowsRuntimeError,
};

struct StatusCase
{
    const char* name;
    HostCall call;
    std::int32_t status;
    bool withError;
    std::chrono::milliseconds delay;
    Outcome outcome;
    const char* message;
};

// Test names carry the case name; gtest shows nothing else of it.
void PrintTo(const StatusCase& c, std::ostream* os)
{
    *os << c.name;
}

// What get did: returned, or threw an exception of which type with which message.
struct GetResult
{
    Outcome outcome;
    std::string message;
};

GetResult callGet(ConnectorFuture& future)
{
    try
    {
        future.get();
        return {Outcome::Returns, ""};
    }
    catch (const ConnectorFailure& error)
    {
        return {Outcome::ThrowsConnectorFailure, error.what()};
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_EQ(typeid(error), typeid(std::runtime_error)) << error.what();
        return {Outcome::ThrowsRuntimeError, error.what()};
    }
}

// get runs on a thread of its own so that a future that never settles fails the test instead
// of hanging it.
GetResult boundedGet(ConnectorFuture& future)
{
    auto result = std::async(std::launch::async, [&future] { return callGet(future); });
    if (result.wait_for(bound) != std::future_status::ready)
    {
        ADD_FAILURE() << "get did not return within the bound";
        std::abort();
    }
    return result.get();
}

class FutureStatus : public ScenarioTest, public ::testing::WithParamInterface<StatusCase>
{
};

TEST_P(FutureStatus, GetReportsTheOutcomeOnceAndThenRefuses)
{
    const StatusCase& c = GetParam();
    FutureScript script;
    script.status = c.status;
    script.delay = c.delay;
    if (c.withError)
    {
        script.error = std::make_exception_ptr(ConnectorFailure("link lost"));
    }
    Scenario::setFuture(c.call, script);
    const auto connector = connector::getConnector();
    ConnectorFuture future =
        c.call == HostCall::StopAsync ? connector->stopAsync() : connector->shutdownAsync();
    ASSERT_TRUE(future.valid());

    const GetResult first = boundedGet(future);
    EXPECT_EQ(first.outcome, c.outcome);
    EXPECT_EQ(first.message, c.message);

    const GetResult second = boundedGet(future);
    EXPECT_EQ(second.outcome, Outcome::ThrowsRuntimeError);
    EXPECT_EQ(second.message, alreadyReturned);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FutureStatus,
    ::testing::Values(StatusCase{"StopCompletes", HostCall::StopAsync, 1, false, 0ms,
                                 Outcome::Returns, ""},
                      StatusCase{"ShutdownCompletesLater", HostCall::ShutdownAsync, 1, false, 30ms,
                                 Outcome::Returns, ""},
                      StatusCase{"FailsWithTheConnectorsException", HostCall::StopAsync, 2, true,
                                 0ms, Outcome::ThrowsConnectorFailure, "link lost"},
                      StatusCase{"FailsLater", HostCall::ShutdownAsync, 2, true, 30ms,
                                 Outcome::ThrowsConnectorFailure, "link lost"},
                      StatusCase{"FailsWithoutAnExceptionGiven", HostCall::StopAsync, 2, false, 0ms,
                                 Outcome::ThrowsRuntimeError, "connector operation failed"},
                      StatusCase{"Cancelled", HostCall::StopAsync, 3, false, 0ms,
                                 Outcome::ThrowsRuntimeError, "Future has been cancelled."},
                      StatusCase{"StatusFour", HostCall::ShutdownAsync, 4, false, 0ms,
                                 Outcome::ThrowsRuntimeError, "Invalid Future state reached."},
                      StatusCase{"NegativeStatus", HostCall::StopAsync, -1, false, 10ms,
                                 Outcome::ThrowsRuntimeError, "Invalid Future state reached."}),
    [](const auto& info) { return std::string(info.param.name); });

using FutureTest = ScenarioTest;

TEST_F(FutureTest, FutureSettledBeforeGetReturns)
{
    const auto connector = connector::getConnector();
    const std::uint64_t before = ConnectorProbe::settledCount();
    ConnectorFuture future = connector->stopAsync();
    ASSERT_TRUE(ConnectorProbe::waitForSettled(before + 1, bound));
    EXPECT_EQ(boundedGet(future).outcome, Outcome::Returns);
}

TEST_F(FutureTest, ContinuationMakesGetRefuseEveryTime)
{
    FutureScript script;
    script.continuation = true;
    Scenario::setFuture(HostCall::ShutdownAsync, script);
    ConnectorFuture future = connector::getConnector()->shutdownAsync();
    for (int i = 0; i < 2; ++i)
    {
        const GetResult result = boundedGet(future);
        EXPECT_EQ(result.outcome, Outcome::ThrowsRuntimeError);
        EXPECT_EQ(result.message, alreadyReturned);
    }
}

// Releasing a future that nobody waited on neither waits nor takes the operation away from the
// connector: it still completes, and the stop still takes effect.
TEST_F(FutureTest, ReleaseWithoutWaitLeavesTheOperationToTheConnector)
{
    FutureScript script;
    script.delay = 50ms;
    Scenario::setFuture(HostCall::StopAsync, script);
    const auto connector = connector::getConnector();
    connector->start();
    ASSERT_TRUE(connector->isStarted());
    const std::uint64_t before = ConnectorProbe::settledCount();
    {
        ConnectorFuture released = connector->stopAsync();
    }
    ASSERT_TRUE(ConnectorProbe::waitForSettled(before + 1, bound));
    EXPECT_FALSE(connector->isStarted());
}

TEST_F(FutureTest, MovedFromFutureIsNotValid)
{
    ConnectorFuture original = connector::getConnector()->stopAsync();
    ConnectorFuture moved(std::move(original));
    const GetResult fromOriginal = callGet(original);
    EXPECT_EQ(fromOriginal.outcome, Outcome::ThrowsRuntimeError);
    EXPECT_EQ(fromOriginal.message, "Future state isn't valid!");
    EXPECT_EQ(boundedGet(moved).outcome, Outcome::Returns);

    ConnectorFuture empty(nullptr);
    EXPECT_EQ(callGet(empty).message, "Future state isn't valid!");
}

// Many operations in flight at once, with delays out of order, each waited on its own thread.
TEST_F(FutureTest, ManyFuturesSettleIndependently)
{
    hoststub::Journal::setEnabled(false);
    const auto connector = connector::getConnector();
    constexpr int count = 40;
    std::vector<std::future<GetResult>> results;
    for (int i = 0; i < count; ++i)
    {
        FutureScript script;
        script.status = i % 3 == 0 ? 3 : 1;
        script.delay = std::chrono::milliseconds((count - i) % 7);
        Scenario::setFuture(HostCall::StopAsync, script);
        auto future = std::make_shared<ConnectorFuture>(connector->stopAsync());
        results.push_back(std::async(std::launch::async, [future] { return callGet(*future); }));
    }
    for (int i = 0; i < count; ++i)
    {
        ASSERT_EQ(results[i].wait_for(bound), std::future_status::ready);
        EXPECT_EQ(results[i].get().outcome,
                  i % 3 == 0 ? Outcome::ThrowsRuntimeError : Outcome::Returns);
    }
}

// The state machine of get on a state the test settles itself, where the flags can be seen.
class FutureStateTest : public ::testing::Test
{
protected:
    std::shared_ptr<FutureState> state = std::make_shared<FutureState>();

    void settle(std::int32_t status, std::exception_ptr error = nullptr)
    {
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            if (error)
            {
                *state->exception = error;
            }
            state->status = status;
        }
        state->settled.notify_all();
    }
};

TEST_F(FutureStateTest, ContinuationRefusalDoesNotSetTheRetrievedFlag)
{
    state->continuation = [] {};
    settle(FutureState::Completed);
    ConnectorFuture future(state);
    EXPECT_EQ(callGet(future).message, alreadyReturned);
    std::lock_guard<std::mutex> lock(state->mutex);
    EXPECT_FALSE(state->retrieved);
}

TEST_F(FutureStateTest, FailureSetsTheRetrievedFlag)
{
    settle(FutureState::Failed, std::make_exception_ptr(ConnectorFailure("gone")));
    ConnectorFuture future(state);
    EXPECT_EQ(callGet(future).outcome, Outcome::ThrowsConnectorFailure);
    EXPECT_EQ(callGet(future).message, alreadyReturned);
    std::lock_guard<std::mutex> lock(state->mutex);
    EXPECT_TRUE(state->retrieved);
}

// The destructor marks the future invalid before it lets go of the state: what the state's
// release sets off, here the end of the continuation's captures, finds the future invalid.
TEST_F(FutureStateTest, DestructorClearsTheValidityFlagBeforeReleasingTheState)
{
    auto future = std::make_unique<ConnectorFuture>(state);
    const ConnectorFuture* const watched = future.get();
    bool released = false;
    bool validAtRelease = true;
    state->continuation = [witness =
                               std::shared_ptr<void>(nullptr,
                                                     [watched, &released, &validAtRelease](void*)
                                                     {
                                                         released = true;
                                                         validAtRelease = watched->valid();
                                                     })] {};
    ASSERT_TRUE(future->valid());
    state.reset(); // the future's reference is the last one
    future.reset();
    EXPECT_TRUE(released);
    EXPECT_FALSE(validAtRelease);
}

// get keeps its own reference: the future may be released on another thread while get waits,
// and get still returns once the state settles (ASan sees any use of the released future).
TEST_F(FutureStateTest, GetOutlivesTheFutureReleasedOnAnotherThread)
{
    auto future = std::make_unique<ConnectorFuture>(state);
    std::weak_ptr<FutureState> watch = state;
    ConnectorFuture* waitedOn = future.get();
    auto waiter = std::async(std::launch::async, [waitedOn] { return callGet(*waitedOn); });

    // get sets the retrieved flag under the mutex before it waits; once it is seen here, get has
    // its own reference and no longer reads the future.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    bool waiting = false;
    while (!waiting && std::chrono::steady_clock::now() < deadline)
    {
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            waiting = state->retrieved;
        }
        if (!waiting)
        {
            std::this_thread::yield();
        }
    }
    ASSERT_TRUE(waiting);

    std::thread releaser([&future] { future.reset(); });
    releaser.join();
    settle(FutureState::Completed);
    state.reset();
    ASSERT_EQ(waiter.wait_for(bound), std::future_status::ready);
    EXPECT_EQ(waiter.get().outcome, Outcome::Returns);
    EXPECT_TRUE(watch.expired());
}

} // namespace
} // namespace hosttest
