// parseRealmId against a bare Boost.Program_options parse with the same option set, on argument
// lists of 3, 30 and 300 elements: the wrapper should cost nothing, and both should grow
// linearly with the list.
#include "support/AllocationCounter.h"
#include "support/ArgumentLists.h"
#include "support/BareRealmParse.h"
#include "support/Threads.h"

#include "RealmOption.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{

template <std::string (*Parse)(const std::vector<std::string>&)>
void parse(benchmark::State& state)
{
    const auto args = benchsupport::argumentList(static_cast<std::size_t>(state.range(0)));
    benchsupport::require(Parse(args) == benchsupport::benchRealm(),
                          "the list does not parse to its realm");
    const std::uint64_t allocationsBefore = benchsupport::allocationsOnThisThread();
    for (auto _ : state)
    {
        std::string realm = Parse(args);
        benchmark::DoNotOptimize(realm);
    }
    state.counters["allocs"] = benchmark::Counter(
        static_cast<double>(benchsupport::allocationsOnThisThread() - allocationsBefore),
        benchmark::Counter::kAvgIterations);
    state.counters["elements"] = static_cast<double>(args.size());
}

// Each length's pair side by side, so that both sides of a ratio run under the same conditions.
BENCHMARK(parse<benchsupport::bareRealmParse>)->Name("realm/bare_program_options")->Arg(3);
BENCHMARK(parse<nexa::rcf::vela::parseRealmId>)->Name("realm/parseRealmId")->Arg(3);
BENCHMARK(parse<benchsupport::bareRealmParse>)->Name("realm/bare_program_options")->Arg(30);
BENCHMARK(parse<nexa::rcf::vela::parseRealmId>)->Name("realm/parseRealmId")->Arg(30);
BENCHMARK(parse<benchsupport::bareRealmParse>)->Name("realm/bare_program_options")->Arg(300);
BENCHMARK(parse<nexa::rcf::vela::parseRealmId>)->Name("realm/parseRealmId")->Arg(300);

} // namespace

BENCHMARK_MAIN();
