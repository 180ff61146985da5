#pragma once

#include "Threads.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <thread>

namespace benchsupport
{

// One iteration is a round trip between the benchmark thread and a partner thread: the benchmark
// thread opens gate A and sleeps on gate B; the partner, asleep on A, wakes and opens B. So each
// iteration is two wake-ups of a sleeping thread through Gate. Gates are one-shot (a latch never
// closes again), so a ring of fresh ones is built between batches with the clock paused.
template <typename Gate>
void pingPong(benchmark::State& state)
{
    constexpr std::size_t kRing = 1024;
    constexpr std::chrono::milliseconds kBound{10000};
    struct Ring
    {
        std::unique_ptr<Gate[]> ping;
        std::unique_ptr<Gate[]> pong;
        void rebuild()
        {
            ping = std::make_unique<Gate[]>(kRing);
            pong = std::make_unique<Gate[]>(kRing);
        }
    };

    Ring ring;
    ring.rebuild();
    Signal batchDone;
    Signal batchGo;
    std::atomic<bool> stop{false};

    std::thread partner(
        [&]
        {
            for (std::uint64_t batch = 1;; ++batch)
            {
                for (std::size_t i = 0; i < kRing; ++i)
                {
                    ring.ping[i].wait();
                    if (stop.load(std::memory_order_acquire))
                    {
                        return;
                    }
                    ring.pong[i].countDown();
                }
                batchDone.raise();
                if (!batchGo.waitFor(batch, kBound))
                {
                    return;
                }
            }
        });

    std::uint64_t batch = 0;
    std::size_t i = 0;
    auto nextBatch = [&]
    {
        ++batch;
        // The ring may be rebuilt only once the partner has let go of every gate in it.
        require(batchDone.waitFor(batch, kBound), "the partner thread did not finish its batch");
        ring.rebuild();
        batchGo.raise();
        i = 0;
    };
    for (auto _ : state)
    {
        if (i == kRing)
        {
            state.PauseTiming();
            nextBatch();
            state.ResumeTiming();
        }
        ring.ping[i].countDown();
        ring.pong[i].wait();
        ++i;
    }
    if (i == kRing)
    {
        nextBatch();
    }
    stop.store(true, std::memory_order_release);
    ring.ping[i].countDown();
    partner.join();
    state.counters["wakeups_per_iteration"] = 2;
}

} // namespace benchsupport
