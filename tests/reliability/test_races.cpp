// Shared state under threads: requests racing the shutdown wait on thousands of handles,
// requests at every point of a run from the handle's publication to the wait, a future settled,
// waited on and released on three threads, and a latch counted down past its count. Every loop
// is bounded in count (environment variables raise the counts for a longer soak) and every wait
// in time; under tsan each must come out clean.
#include "Harness.h"

#include "agent/utils/CountDownLatch.h"
#include "connector/ConnectorFuture.h"
#include "nexa/Shutdown.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <random>

namespace reliability
{
namespace
{

using hoststub::Entry;
using hoststub::Journal;
using hoststub::Scenario;
using hoststub::ShutdownRequest;

int countFromEnv(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value ? std::max(1, std::atoi(value)) : fallback;
}

// The seed is printed so that a failing interleaving can be chased with the same choices.
std::mt19937 seededEngine()
{
    const char* fixed = std::getenv("VELA_RACE_SEED");
    const std::uint32_t seed = fixed ? static_cast<std::uint32_t>(std::strtoul(fixed, nullptr, 10))
                                     : std::random_device{}();
    std::cout << "VELA_RACE_SEED=" << seed << std::endl;
    return std::mt19937(seed);
}

// Lets a group of threads go at the same moment.
class StartLine
{
public:
    void wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
    }
    void open()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

// A short, varying delay that keeps the thread running, so that the moments of the racing
// threads spread over the window instead of lining up.
void jitter(std::uint32_t spins)
{
    std::atomic<std::uint32_t> sink{0};
    for (std::uint32_t i = 0; i < spins; ++i)
    {
        sink.fetch_add(1, std::memory_order_relaxed);
    }
}

void request(nexa::Shutdown& handle, int kind)
{
    switch (kind % 3)
    {
    case 0:
        handle.shutdown({"servicehost", "--realm-id", "alpha"});
        break;
    case 1:
        handle.stop();
        break;
    default:
        handle.terminate();
        break;
    }
}

class RunRaces : public ComponentHarness
{
};

// Each handle gets several requests of all three kinds, from several threads at once, while run
// goes from its publication to its wait. Every run returns 0: no request is lost, and the extra
// ones change nothing.
TEST_F(RunRaces, RequestsFromManyThreadsRaceTheShutdownWaitOnThousandsOfHandles)
{
    const int handles = countFromEnv("VELA_RACE_HANDLES", 2000);
    constexpr int requesters = 4;
    std::mt19937 engine = seededEngine();
    const JournalOff quiet;
    for (int i = 0; i < handles; ++i)
    {
        if (i > 0)
        {
            m_daemon->Activate(m_context); // a normal end leaves the component without NexaCommon
        }
        Scenario::blockAt(HostCall::WaitForServiceDependencies);
        RunThread run(*m_daemon, realmArgs());
        ASSERT_TRUE(Scenario::waitUntilBlocked(HostCall::WaitForServiceDependencies, bound));
        const std::shared_ptr<nexa::Shutdown> handle = Scenario::publishedHandle().lock();
        ASSERT_TRUE(handle);

        StartLine start;
        std::vector<std::thread> threads;
        for (int t = 0; t < requesters; ++t)
        {
            const std::uint32_t spins = engine() % 4000;
            const int kind = static_cast<int>(engine() % 3);
            const int repeats = 1 + static_cast<int>(engine() % 3);
            threads.emplace_back(
                [&start, &handle, spins, kind, repeats]
                {
                    start.wait();
                    jitter(spins);
                    for (int r = 0; r < repeats; ++r)
                    {
                        request(*handle, kind + r);
                    }
                });
        }
        start.open();
        Scenario::release(HostCall::WaitForServiceDependencies);
        for (auto& thread : threads)
        {
            thread.join();
        }
        ASSERT_TRUE(run.join()) << "handle " << i << ": run missed the requests";
        ASSERT_EQ(run.get(), 0) << "handle " << i;
    }
}

// The calls from the handle's publication (step 6) to the shutdown wait (step 16), each a point to
// deliver a request at; the publication first. Their order is test_call_order.cpp's to check.
const std::vector<HostCall> windowCalls = {
    HostCall::ExposeShutdownInterface,
    HostCall::WaitForServiceDependencies,
    HostCall::WaitForConfigurations,
    HostCall::GetConnector,
    HostCall::SetOption,
    HostCall::GetFolderLocations,
    HostCall::UserStorageRoot,
    HostCall::ConcatenatePathname,
    HostCall::Start,
    HostCall::GetSPFConfigurationBuilder,
    HostCall::Build,
    HostCall::GetServicePublisherConfigurations,
    HostCall::WaitForAllServices,
    HostCall::SetSPFConfiguration,
    HostCall::PublishAgentRegistration,
    HostCall::LatchWait,
};

bool isDelivery(const Entry& entry)
{
    return entry.call == HostCall::RequestDelivered || entry.call == HostCall::LatchCountDown;
}

// The calls that matter for "the request cut nothing short".
std::vector<HostCall> stepCalls(const std::vector<Entry>& entries)
{
    std::vector<HostCall> calls;
    for (const Entry& entry : entries)
    {
        if (!isRelease(entry) && !isDelivery(entry))
        {
            calls.push_back(entry.call);
        }
    }
    return calls;
}

class RequestPoints : public ComponentHarness,
                      public ::testing::WithParamInterface<std::tuple<HostCall, int>>
{
protected:
    void SetUp() override
    {
        ComponentHarness::SetUp();
        EnvGuard::set("TX_NEXA_CONNECTOR_SECURE_PORT", std::string("443"));
        Scenario::setRecords({"alpha-pub", "beta-pub"});
    }

    std::vector<HostCall> wholeRun()
    {
        static const std::vector<HostCall> calls = [this]
        {
            Scenario::requestShutdownAt(HostCall::ExposeShutdownInterface, ShutdownRequest::Stop);
            RunThread run(*m_daemon, realmArgs());
            EXPECT_TRUE(run.join());
            EXPECT_EQ(run.get(), 0);
            const auto result = stepCalls(Journal::entries());
            m_daemon->Activate(m_context);
            Journal::clear();
            return result;
        }();
        return calls;
    }
};

// A request delivered by the library as the named call is made: run does every remaining step,
// passes its wait at once and returns 0.
TEST_P(RequestPoints, RequestAtTheCallCutsNothingShort)
{
    const auto& [call, kind] = GetParam();
    const std::vector<HostCall> whole = wholeRun();
    Scenario::requestShutdownAt(call, static_cast<ShutdownRequest>(kind));
    RunThread run(*m_daemon, realmArgs());
    ASSERT_TRUE(run.join()) << "the request at " << call << " was lost";
    EXPECT_EQ(run.get(), 0);
    const auto entries = Journal::entries();
    EXPECT_EQ(stepCalls(entries), whole) << render(entries);
    EXPECT_EQ(Journal::count(HostCall::RequestDelivered), 1u);
}

std::string requestPointName(const ::testing::TestParamInfo<std::tuple<HostCall, int>>& info)
{
    static const std::vector<std::string> kinds = {"Shutdown", "Stop", "Terminate"};
    const std::string call = hoststub::nameOf(std::get<0>(info.param));
    return call.substr(call.rfind(':') + 1) + "_" + kinds[std::get<1>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(FromPublicationToWait, RequestPoints,
                         ::testing::Combine(::testing::ValuesIn(windowCalls),
                                            ::testing::Values(0, 1, 2)),
                         requestPointName);

// A thread of its own delivers the request as soon as it sees a randomly chosen call in the
// journal, while run goes on: the request lands at a random point after the publication.
TEST_F(RunRaces, RequestFromAConcurrentThreadAtRandomPoints)
{
    const int runs = countFromEnv("VELA_RACE_RUNS", 300);
    std::mt19937 engine = seededEngine();
    EnvGuard::set("TX_NEXA_CONNECTOR_SECURE_PORT", std::string("443"));
    for (int i = 0; i < runs; ++i)
    {
        if (i > 0)
        {
            Scenario::reset(); // forgets the last handle, so the next delivery finds this run's
            m_daemon->Activate(m_context);
            Journal::clear();
        }
        Scenario::setRecords({"alpha-pub", "beta-pub"});
        // After the publication, so the deliverer always finds this run's handle.
        const HostCall call = windowCalls[1 + engine() % (windowCalls.size() - 1)];
        const auto kind = static_cast<ShutdownRequest>(engine() % 3);
        bool delivered = false;
        std::thread deliverer(
            [&]
            {
                if (Journal::waitFor(call, bound))
                {
                    delivered = hoststub::deliverShutdown(kind);
                }
            });
        RunThread run(*m_daemon, realmArgs());
        deliverer.join();
        ASSERT_TRUE(delivered) << "run " << i << ": " << call << " was never reached";
        ASSERT_TRUE(run.join()) << "run " << i << ": the request after " << call << " was lost";
        ASSERT_EQ(run.get(), 0) << "run " << i;
    }
}

class InjectedFault : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One operation's state, settled on one thread while get waits on a second and the future is
// released on a third, in every order of settling and releasing.
TEST(FutureRaces, SettleWaitAndReleaseOnThreeThreads)
{
    const int rounds = countFromEnv("VELA_RACE_FUTURES", 2000);
    std::mt19937 engine = seededEngine();
    const std::int32_t statuses[] = {1, 2, 3, 4};
    for (int i = 0; i < rounds; ++i)
    {
        const std::int32_t status = statuses[i % 4];
        const bool settleFirst = engine() % 2 == 0;
        const std::uint32_t spins = engine() % 2000;
        auto state = std::make_shared<connector::FutureState>();
        auto future = std::make_unique<connector::ConnectorFuture>(state);
        connector::ConnectorFuture* const waitedOn = future.get();
        const auto error = std::make_exception_ptr(InjectedFault("operation failed"));

        std::string outcome;
        std::thread waiter(
            [&]
            {
                try
                {
                    waitedOn->get();
                    outcome = "completed";
                }
                catch (const InjectedFault& e)
                {
                    outcome = std::string("fault: ") + e.what();
                }
                catch (const std::runtime_error& e)
                {
                    outcome = e.what();
                }
            });

        std::mutex orderMutex;
        std::condition_variable orderChanged;
        bool released = false;
        bool settled = false;
        auto waitFor = [&](bool& flag)
        {
            std::unique_lock<std::mutex> lock(orderMutex);
            return orderChanged.wait_for(lock, bound, [&] { return flag; });
        };
        auto mark = [&](bool& flag)
        {
            {
                std::lock_guard<std::mutex> lock(orderMutex);
                flag = true;
            }
            orderChanged.notify_all();
        };

        std::thread releaser(
            [&]
            {
                if (settleFirst)
                {
                    waitFor(settled);
                }
                // Only once get holds its own reference may the future go; get marks that with
                // the retrieved flag, under the state's lock. Nothing signals it, so look again
                // briefly, within the bound.
                const auto deadline = std::chrono::steady_clock::now() + bound;
                for (;;)
                {
                    {
                        std::lock_guard<std::mutex> lock(state->mutex);
                        if (state->retrieved)
                        {
                            break;
                        }
                    }
                    if (std::chrono::steady_clock::now() > deadline)
                    {
                        break;
                    }
                    std::this_thread::yield();
                }
                future.reset();
                mark(released);
            });

        std::thread settler(
            [&]
            {
                if (!settleFirst)
                {
                    waitFor(released);
                }
                jitter(spins);
                {
                    std::lock_guard<std::mutex> lock(state->mutex);
                    if (status == 2)
                    {
                        *state->exception = error;
                    }
                    state->status = status;
                }
                state->settled.notify_all();
                mark(settled);
            });

        settler.join();
        releaser.join();
        waiter.join();
        const std::string expected = status == 1   ? "completed"
                                     : status == 2 ? "fault: operation failed"
                                     : status == 3 ? "Future has been cancelled."
                                                   : "Invalid Future state reached.";
        ASSERT_EQ(outcome, expected) << "round " << i << ", status " << status
                                     << (settleFirst ? ", settled first" : ", released first");
        ASSERT_EQ(state.use_count(), 1) << "a reference to the state was kept";
    }
}

// Count-downs past the count, from many threads while several wait: every waiter wakes, the
// latch stays open, a later wait returns at once.
TEST(LatchRaces, CountedDownMoreOftenThanItsCount)
{
    const int rounds = countFromEnv("VELA_RACE_LATCHES", 500);
    constexpr int waiters = 4;
    constexpr int counters = 6;
    constexpr int perCounter = 20;
    const JournalOff quiet;
    for (int i = 0; i < rounds; ++i)
    {
        const std::uint32_t count = 1 + static_cast<std::uint32_t>(i % 4);
        agent::utils::CountDownLatch latch(count);
        std::atomic<int> woken{0};
        std::mutex doneMutex;
        std::condition_variable doneChanged;
        StartLine start;
        std::vector<std::thread> threads;
        for (int w = 0; w < waiters; ++w)
        {
            threads.emplace_back(
                [&]
                {
                    latch.wait();
                    {
                        std::lock_guard<std::mutex> lock(doneMutex);
                        ++woken;
                    }
                    doneChanged.notify_all();
                });
        }
        for (int c = 0; c < counters; ++c)
        {
            threads.emplace_back(
                [&]
                {
                    start.wait();
                    for (int k = 0; k < perCounter; ++k)
                    {
                        latch.countDown();
                    }
                });
        }
        start.open();
        bool allWoke = false;
        {
            std::unique_lock<std::mutex> lock(doneMutex);
            allWoke = doneChanged.wait_for(lock, bound, [&] { return woken == waiters; });
        }
        if (!allWoke)
        {
            // A waiter that missed its wake-up can never be joined; stop here rather than hang.
            ADD_FAILURE() << "round " << i << ": " << woken << " of " << waiters
                          << " waiters woke after " << counters * perCounter
                          << " count-downs of a latch of " << count;
            std::abort();
        }
        for (auto& thread : threads)
        {
            thread.join();
        }
        latch.wait(); // still open
        latch.countDown();
        latch.wait();
    }
}

} // namespace
} // namespace reliability
