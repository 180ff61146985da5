// A ServiceTracker following N services, N = 1 ... 10,000: opening it with N services
// registered (Open alone on the clock), and N registrations then N unregistrations while it is
// open; beside the latter, the same registrations without a tracker, to show the tracker's own
// share. Public API only, so that the program builds against our framework and against an
// installed CppMicroServices alike and the two are compared run to run.
#include <cppmicroservices/BundleContext.h>
#include <cppmicroservices/Framework.h>
#include <cppmicroservices/FrameworkEvent.h>
#include <cppmicroservices/FrameworkFactory.h>
#include <cppmicroservices/ServiceTracker.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

struct Tracked
{
    virtual ~Tracked() = default;
};

struct TrackedImpl : Tracked
{
};

// A started framework for one benchmark run, stopped at its end.
class StartedFramework
{
public:
    StartedFramework()
    {
        framework.Start();
        context = framework.GetBundleContext();
    }
    StartedFramework(const StartedFramework&) = delete;
    StartedFramework& operator=(const StartedFramework&) = delete;
    ~StartedFramework()
    {
        framework.Stop();
        framework.WaitForStop(std::chrono::seconds(30));
    }

    std::vector<cppmicroservices::ServiceRegistration<Tracked>> registerServices(long n)
    {
        std::vector<cppmicroservices::ServiceRegistration<Tracked>> registrations;
        registrations.reserve(static_cast<std::size_t>(n));
        for (long i = 0; i < n; ++i)
        {
            registrations.push_back(context.RegisterService<Tracked>(service));
        }
        return registrations;
    }

    cppmicroservices::Framework framework = cppmicroservices::FrameworkFactory().NewFramework();
    cppmicroservices::BundleContext context;
    std::shared_ptr<TrackedImpl> service = std::make_shared<TrackedImpl>();
};

void BM_TrackerOpen(benchmark::State& state)
{
    StartedFramework f;
    auto registrations = f.registerServices(state.range(0));
    for (auto _ : state)
    {
        cppmicroservices::ServiceTracker<Tracked> tracker(f.context);
        const auto start = Clock::now();
        tracker.Open();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (tracker.Size() != state.range(0))
        {
            state.SkipWithError("the tracker missed services");
        }
        tracker.Close();
    }
}

// N registrations then N unregistrations, with a tracker open or without one.
void churn(benchmark::State& state, bool tracking)
{
    StartedFramework f;
    cppmicroservices::ServiceTracker<Tracked> tracker(f.context);
    if (tracking)
    {
        tracker.Open();
    }
    for (auto _ : state)
    {
        const auto start = Clock::now();
        auto registrations = f.registerServices(state.range(0));
        if (tracking && tracker.Size() != state.range(0))
        {
            state.SkipWithError("the tracker missed services");
        }
        for (auto& registration : registrations)
        {
            registration.Unregister();
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        registrations.clear();
    }
}

void BM_TrackerChurn(benchmark::State& state)
{
    churn(state, true);
}

void BM_RegistryChurnWithoutTracker(benchmark::State& state)
{
    churn(state, false);
}

BENCHMARK(BM_TrackerOpen)->RangeMultiplier(10)->Range(1, 10000)->UseManualTime();
BENCHMARK(BM_TrackerChurn)->RangeMultiplier(10)->Range(1, 10000)->UseManualTime();
BENCHMARK(BM_RegistryChurnWithoutTracker)->RangeMultiplier(10)->Range(1, 10000)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
