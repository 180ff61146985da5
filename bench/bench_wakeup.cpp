// Shutdown wake-up: how long the latch that ends run's final wait takes to wake its waiter,
// against the bare mutex and condition variable handoff it is built from.
#include "support/PingPong.h"
#include "support/QuietMain.h"
#include "support/Threads.h"

#include "agent/utils/CountDownLatch.h"
#include "hoststub/Journal.h"

#include <benchmark/benchmark.h>

namespace
{

// The latch as the shutdown handle holds it: count 1, opened by one countDown.
struct LatchGate
{
    agent::utils::CountDownLatch latch{1};
    void countDown() { latch.countDown(); }
    void wait() { latch.wait(); }
};

void latchHandoff(benchmark::State& state)
{
    benchsupport::pingPong<LatchGate>(state);
}
void bareHandoff(benchmark::State& state)
{
    benchsupport::pingPong<benchsupport::BareGate>(state);
}
void bareHandoffNotifyUnderLock(benchmark::State& state)
{
    benchsupport::pingPong<benchsupport::BareGateNotifyUnderLock>(state);
}

BENCHMARK(bareHandoff)->Name("wakeup/bare_mutex_cv")->UseRealTime();
BENCHMARK(bareHandoffNotifyUnderLock)
    ->Name("wakeup/bare_mutex_cv_notify_under_lock")
    ->UseRealTime();
BENCHMARK(latchHandoff)->Name("wakeup/CountDownLatch")->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::quietMain(argc, argv);
}
