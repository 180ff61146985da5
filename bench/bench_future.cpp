// ConnectorFuture::get on a future whose operation has already settled, against
// std::future<void>::get on a ready std::promise: what run pays for each connector stop step
// once the connector is done.
#include "connector/ConnectorFuture.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <future>
#include <memory>
#include <utility>
#include <vector>

namespace
{

// A get is a few dozen nanoseconds, so each iteration times a batch of them (the table divides by
// "per_iteration"). Making the futures stays outside the clock, and so does releasing the shared
// states: the producing side (the connector, the promise) keeps its own reference meanwhile, as
// it does in a real stop, so neither get frees its state.
constexpr std::size_t kBatch = 256;

template <typename Future, typename Producer, typename Make>
void timeGets(benchmark::State& state, Make make)
{
    std::vector<Future> futures;
    std::vector<Producer> producers;
    futures.reserve(kBatch);
    producers.reserve(kBatch);
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < kBatch; ++i)
        {
            auto made = make();
            producers.push_back(std::move(made.first));
            futures.push_back(std::move(made.second));
        }
        const auto start = std::chrono::steady_clock::now();
        for (auto& future : futures)
        {
            future.get();
        }
        benchmark::ClobberMemory();
        const auto end = std::chrono::steady_clock::now();
        futures.clear();
        producers.clear();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["per_iteration"] = kBatch;
}

void connectorFutureGet(benchmark::State& state)
{
    using State = std::shared_ptr<connector::FutureState>;
    timeGets<connector::ConnectorFuture, State>(
        state,
        []
        {
            auto settled = std::make_shared<connector::FutureState>();
            settled->status = connector::FutureState::Completed;
            connector::ConnectorFuture future(settled);
            return std::pair<State, connector::ConnectorFuture>(std::move(settled),
                                                                std::move(future));
        });
}

void stdFutureGet(benchmark::State& state)
{
    timeGets<std::future<void>, std::promise<void>>(
        state,
        []
        {
            std::promise<void> promise;
            promise.set_value();
            std::future<void> future = promise.get_future();
            return std::make_pair(std::move(promise), std::move(future));
        });
}

// Making a ready std::promise costs far more than the get it feeds, and Google Benchmark sizes its
// runs by the timed part alone, so the iteration count is fixed: 128k gets a repetition.
BENCHMARK(stdFutureGet)->Name("future_get/std_future")->UseManualTime()->Iterations(500);
BENCHMARK(connectorFutureGet)->Name("future_get/ConnectorFuture")->UseManualTime()->Iterations(500);

} // namespace

BENCHMARK_MAIN();
