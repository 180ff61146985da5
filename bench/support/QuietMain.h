#pragma once
// The main of a benchmark program that drives the stand-ins: BENCHMARK_MAIN's steps with the
// stand-ins' journal off, since a benchmark measures the calls and not their recording.

#include "hoststub/Journal.h"

#include <benchmark/benchmark.h>

namespace benchsupport
{

inline void runRegisteredBenchmarks()
{
    benchmark::RunSpecifiedBenchmarks();
}

// `around` sets up what the benchmarks use, calls the runner it is given once, and tears down.
inline int quietMain(
    int argc, char** argv, void (*around)(void (*runBenchmarks)()) = [](void (*run)()) { run(); })
{
    hoststub::Journal::setEnabled(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
    {
        return 1;
    }
    around(runRegisteredBenchmarks);
    benchmark::Shutdown();
    return 0;
}

} // namespace benchsupport
