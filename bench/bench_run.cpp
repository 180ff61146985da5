// The run sequence with an instant host (Scenario::reset: every call answers at once, futures
// are settled by the connector's thread without delay), in two figures:
//
//   startup/...            run from its entry to the final wait, per run, with the heap
//                          allocations made on the way; against parseRealmId alone on the same
//                          list and against the host calls of a run made directly (recorded from
//                          the journal of one run of the component and replayed), without the
//                          component.
//   shutdown_to_return/... run asleep in its final wait, a stop() through the published handle,
//                          until run has returned 0; against the same number of bare handoffs.
#include "support/AllocationCounter.h"
#include "support/ArgumentLists.h"
#include "support/ComponentHarness.h"
#include "support/HostCallReplay.h"
#include "support/QuietMain.h"
#include "support/Threads.h"

#include "RealmOption.h"

#include "agent/utils/CountDownLatch.h"
#include "hoststub/Journal.h"
#include "hoststub/Scenario.h"
#include "nexa/Shutdown.h"
#include "nexa/rcf/common/NexaCommon.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

using benchsupport::nowNanoseconds;
using benchsupport::require;
using benchsupport::Signal;
using nexa::rcf::common::NexaCommon;

constexpr std::chrono::milliseconds kBound{10000};

benchsupport::ComponentHarness* g_harness = nullptr;

// The end of the start-up path is the moment run enters the latch's wait, which only the latch
// sees. This program therefore defines CountDownLatch::wait itself: the component, linked in
// statically, binds to this definition, which notes the moment and forwards to the host
// library's own wait. While a start-up is measured the probe also opens the latch, so that run
// goes straight on to its teardown and returns.
struct WaitProbe
{
    std::atomic<bool> openAtWait{false};
    std::int64_t reachedAt = 0;
    std::uint64_t allocationsAt = 0;
};
WaitProbe g_probe;

using WaitFunction = void (*)(agent::utils::CountDownLatch*);

WaitFunction hostLibraryWait()
{
    static const WaitFunction wait = []
    {
        void* symbol = dlsym(RTLD_NEXT, "_ZN5agent5utils14CountDownLatch4waitEv");
        require(symbol != nullptr, "the host library's CountDownLatch::wait was not found");
        return reinterpret_cast<WaitFunction>(symbol);
    }();
    return wait;
}

} // namespace

void agent::utils::CountDownLatch::wait()
{
    if (g_probe.openAtWait.load(std::memory_order_relaxed))
    {
        g_probe.reachedAt = nowNanoseconds();
        g_probe.allocationsAt = benchsupport::allocationsOnThisThread();
        countDown();
    }
    hostLibraryWait()(this);
}

namespace
{

// The instant host, quiet: journaling would otherwise dominate every call.
void instantHost()
{
    hoststub::Scenario::reset();
    hoststub::Journal::setEnabled(false);
}

const std::vector<std::string>& runArguments()
{
    static const std::vector<std::string> args = benchsupport::argumentList(3);
    return args;
}

// The host calls of one run of the component, recorded once with the journal on, to be replayed
// as the baseline.
const benchsupport::HostCallReplay& hostCallsOfARun()
{
    static const benchsupport::HostCallReplay replay = []
    {
        hoststub::Scenario::reset();
        hoststub::Journal::setEnabled(true);
        g_probe.openAtWait.store(true);
        g_harness->activate();
        hoststub::Journal::clear();
        const int code = g_harness->daemon().run(runArguments());
        require(code == 0 && hoststub::Journal::count(hoststub::HostCall::LatchWait) == 1,
                "the recorded run did not reach its final wait and return 0");
        benchsupport::HostCallReplay recorded(g_harness->properties(), g_harness->admin());
        g_probe.openAtWait.store(false);
        hoststub::Journal::setEnabled(false);
        return recorded;
    }();
    return replay;
}

// Each iteration times from the call to the probe's moment; NexaCommon is made (activation)
// before the clock starts and the teardown runs after it stopped, for both sides alike.
template <typename Body>
void timeToFinalWait(benchmark::State& state, Body body)
{
    instantHost();
    std::uint64_t allocations = 0;
    g_probe.openAtWait.store(true);
    for (auto _ : state)
    {
        auto prepared = body.prepare();
        const std::uint64_t allocationsBefore = benchsupport::allocationsOnThisThread();
        const std::int64_t start = nowNanoseconds();
        body.run(prepared);
        state.SetIterationTime(static_cast<double>(g_probe.reachedAt - start) * 1e-9);
        allocations += g_probe.allocationsAt - allocationsBefore;
    }
    g_probe.openAtWait.store(false);
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

struct ComponentRun
{
    bool prepare()
    {
        g_harness->activate();
        return true;
    }
    void run(bool)
    {
        const int code = g_harness->daemon().run(runArguments());
        require(code == 0, "run did not return 0 with the instant host");
    }
};

// The host calls of a run made directly, alone or after the realm option is read from the same
// list (everything run does besides its own glue).
template <bool ParseFirst>
struct DirectCalls
{
    std::unique_ptr<NexaCommon> prepare()
    {
        return std::make_unique<NexaCommon>(g_harness->bundleContext());
    }
    void run(std::unique_ptr<NexaCommon>& common)
    {
        if (ParseFirst)
        {
            benchmark::DoNotOptimize(nexa::rcf::vela::parseRealmId(runArguments()));
        }
        hostCallsOfARun().replay(common);
    }
};

void startupRun(benchmark::State& state)
{
    timeToFinalWait(state, ComponentRun{});
}
void startupDirect(benchmark::State& state)
{
    timeToFinalWait(state, DirectCalls<false>{});
}
void startupParseAndDirect(benchmark::State& state)
{
    timeToFinalWait(state, DirectCalls<true>{});
}

void startupParse(benchmark::State& state)
{
    const std::uint64_t allocationsBefore = benchsupport::allocationsOnThisThread();
    for (auto _ : state)
    {
        std::string realm = nexa::rcf::vela::parseRealmId(runArguments());
        benchmark::DoNotOptimize(realm);
    }
    state.counters["allocs"] = benchmark::Counter(
        static_cast<double>(benchsupport::allocationsOnThisThread() - allocationsBefore),
        benchmark::Counter::kAvgIterations);
}

// A thread that performs one job per go and notes when it finished, so that the moment of the
// end is taken on the thread that ends, not after a further wake-up of the benchmark thread.
class Worker
{
public:
    template <typename Job>
    explicit Worker(Job job)
        : m_thread(
              [this, job]() mutable
              {
                  m_tid.store(benchsupport::currentThreadId());
                  m_started.raise();
                  for (std::uint64_t round = 1;; ++round)
                  {
                      m_go.waitFor(round, std::chrono::hours(24));
                      if (m_quit.load())
                      {
                          return;
                      }
                      job();
                      m_finishedAt = nowNanoseconds();
                      m_done.raise();
                  }
              })
    {
        require(m_started.waitFor(1, kBound), "a worker thread did not start");
    }

    ~Worker()
    {
        m_quit.store(true);
        m_go.raise();
        m_thread.join();
    }

    pid_t tid() const { return m_tid.load(); }
    void go() { m_go.raise(); }
    // The moment the job of this round finished.
    std::int64_t awaitDone()
    {
        ++m_rounds;
        require(m_done.waitFor(m_rounds, kBound), "a worker's job did not finish in time");
        return m_finishedAt;
    }

private:
    Signal m_started;
    Signal m_go;
    Signal m_done;
    std::atomic<bool> m_quit{false};
    std::atomic<pid_t> m_tid{0};
    std::int64_t m_finishedAt = 0;
    std::uint64_t m_rounds = 0;
    std::thread m_thread;
};

// Where the handle's latch lives: the handle object is its vtable pointer and the latch.
constexpr std::size_t kHandleSpan = sizeof(void*) + sizeof(agent::utils::CountDownLatch);

void shutdownToReturnRun(benchmark::State& state)
{
    instantHost();
    int code = -1;
    Worker runner([&code] { code = g_harness->daemon().run(runArguments()); });
    for (auto _ : state)
    {
        g_harness->activate();
        runner.go();
        std::shared_ptr<nexa::Shutdown> handle;
        const auto deadline = std::chrono::steady_clock::now() + kBound;
        while (!(handle = hoststub::Scenario::publishedHandle().lock()))
        {
            require(std::chrono::steady_clock::now() < deadline, "run published no handle");
            std::this_thread::yield();
        }
        require(
            benchsupport::waitUntilSleepsWithin(runner.tid(), handle.get(), kHandleSpan, kBound),
            "run did not fall asleep in its final wait");
        const std::int64_t start = nowNanoseconds();
        handle->stop();
        const std::int64_t returned = runner.awaitDone();
        require(code == 0, "run did not return 0 after the shutdown request");
        state.SetIterationTime(static_cast<double>(returned - start) * 1e-9);
    }
}

// The handoffs of the path above done bare: the request wakes the run thread (1); each of the
// two connector stop steps wakes the connector's thread (2, 4) and is woken by it when settled
// (3, 5).
constexpr int kShutdownHandoffs = 5;

void shutdownToReturnBare(benchmark::State& state)
{
    struct Chain
    {
        benchsupport::BareGate gates[kShutdownHandoffs];
    };
    std::unique_ptr<Chain> chain;
    Worker runSide(
        [&chain]
        {
            chain->gates[0].wait();
            chain->gates[1].countDown();
            chain->gates[2].wait();
            chain->gates[3].countDown();
            chain->gates[4].wait();
        });
    Worker connectorSide(
        [&chain]
        {
            chain->gates[1].wait();
            chain->gates[2].countDown();
            chain->gates[3].wait();
            chain->gates[4].countDown();
        });
    for (auto _ : state)
    {
        chain = std::make_unique<Chain>();
        runSide.go();
        connectorSide.go();
        require(benchsupport::waitUntilSleepsWithin(runSide.tid(), &chain->gates[0],
                                                    sizeof(benchsupport::BareGate), kBound) &&
                    benchsupport::waitUntilSleepsWithin(connectorSide.tid(), &chain->gates[1],
                                                        sizeof(benchsupport::BareGate), kBound),
                "the handoff threads did not fall asleep");
        const std::int64_t start = nowNanoseconds();
        chain->gates[0].countDown();
        const std::int64_t returned = runSide.awaitDone();
        connectorSide.awaitDone();
        state.SetIterationTime(static_cast<double>(returned - start) * 1e-9);
    }
    state.counters["handoffs"] = kShutdownHandoffs;
}

// The start-up side does a whole run per iteration (its teardown untimed), so its iteration
// counts are fixed rather than sized by the few microseconds on the clock.
BENCHMARK(startupParse)->Name("startup/parseRealmId");
BENCHMARK(startupDirect)->Name("startup/direct_host_calls")->UseManualTime()->Iterations(2000);
BENCHMARK(startupParseAndDirect)
    ->Name("startup/parse_then_direct_host_calls")
    ->UseManualTime()
    ->Iterations(2000);
BENCHMARK(startupRun)->Name("startup/run")->UseManualTime()->Iterations(2000);
BENCHMARK(shutdownToReturnBare)
    ->Name("shutdown_to_return/bare_handoffs")
    ->UseManualTime()
    ->Iterations(1000);
BENCHMARK(shutdownToReturnRun)->Name("shutdown_to_return/run")->UseManualTime()->Iterations(1000);

// Runs the benchmarks with g_harness set to a component harness.
void withHarness(void (*runBenchmarks)())
{
    benchsupport::ComponentHarness harness;
    g_harness = &harness;
    hostCallsOfARun();
    runBenchmarks();
    g_harness = nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    // Every connector setting is given, as on a host with a secure port and default certificates.
    setenv("TX_NEXA_CONNECTOR_SECURE_PORT", "8443", 1);
    unsetenv("TX_CERTFILE");
    unsetenv("TX_PKEYFILE");
    return benchsupport::quietMain(argc, argv, withHarness);
}
