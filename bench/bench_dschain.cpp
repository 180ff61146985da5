// A chain of delayed Declarative Services components, each bound to the next through a mandatory
// static reference (tests/support/dschain): the bundle's start until the head of the chain is
// registered, the first GetService of the head (which creates every link), and the bundle's stop.
// Each cycle runs in a fresh framework with Declarative Services and Configuration Admin started
// as bundles; only the named step is on the clock, and every repetition is one cycle. Built
// unchanged against either CppMicroServices package.
#include "support/Threads.h"

#include "DsChain.h"

#include "compendiumsetup/CompendiumBundles.h"

#include <cppmicroservices/Bundle.h>
#include <cppmicroservices/BundleContext.h>
#include <cppmicroservices/Framework.h>
#include <cppmicroservices/FrameworkEvent.h>
#include <cppmicroservices/FrameworkFactory.h>
#include <cppmicroservices/ServiceEvent.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

namespace
{

using benchsupport::require;
using Clock = std::chrono::steady_clock;

// One bundle of the chain's links, each bound to the next.
const char* const kBundle = DSCHAIN_BUNDLE_DIR "/" DSCHAIN_BUNDLE_PREFIX "0.so";
constexpr std::size_t kLength = DSCHAIN_LENGTH;
static_assert(DSCHAIN_BUNDLES == 1, "the chain is in one bundle");
const std::string kHead = "(component.name=link_0000)";

enum class Step
{
    Start,
    FirstGetService,
    Stop
};

// The link past the last one of the bundle, which the last link binds.
class End final : public dschain::Link
{
public:
    std::size_t Length() const override { return 0; }
};

// Opens when the head of the chain is registered: the library enables a bundle's components on
// a thread of its own, so its start returns before that.
class HeadRegistered
{
public:
    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_opened.notify_all();
    }
    bool waitFor(std::chrono::seconds bound)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_opened.wait_for(lock, bound, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

std::string linkName(std::size_t index)
{
    std::string digits = std::to_string(index);
    return "link_" + std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') + digits;
}

double cycle(Step timed)
{
    double seconds = 0;
    auto measure = [&](Step step, auto&& work)
    {
        const auto start = Clock::now();
        work();
        if (timed == step)
        {
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
        }
    };

    auto framework = cppmicroservices::FrameworkFactory().NewFramework();
    framework.Start();
    auto context = framework.GetBundleContext();
    compendiumsetup::startCompendium(context);
    auto end = context.RegisterService<dschain::Link>(std::make_shared<End>(),
                                                      {{"component.name", linkName(kLength)}});
    auto bundle = context.InstallBundles(kBundle).at(0);
    HeadRegistered head;
    auto token = context.AddServiceListener(
        [&head](const cppmicroservices::ServiceEvent& event)
        {
            if (event.GetType() == cppmicroservices::ServiceEvent::SERVICE_REGISTERED)
            {
                head.open();
            }
        },
        kHead);

    measure(Step::Start,
            [&]
            {
                bundle.Start();
                require(head.waitFor(std::chrono::seconds(600)), "the head was not registered");
            });
    context.RemoveListener(std::move(token));
    const auto references = context.GetServiceReferences<dschain::Link>(kHead);
    require(references.size() == 1, "not exactly one head of the chain");
    std::shared_ptr<dschain::Link> first;
    measure(Step::FirstGetService, [&] { first = context.GetService(references.front()); });
    require(first != nullptr && first->Length() == kLength, "the chain could not be created");
    first.reset();
    measure(Step::Stop, [&] { bundle.Stop(); });
    end.Unregister();
    framework.Stop();
    framework.WaitForStop(std::chrono::seconds(60));
    return seconds;
}

void step(benchmark::State& state, Step timed)
{
    for (auto _ : state)
    {
        state.SetIterationTime(cycle(timed));
    }
}

#define VELA_CHAIN_STEP(label, timed)                                                              \
    BENCHMARK_CAPTURE(step, label, timed)                                                          \
        ->Name("dschain/" #label)                                                                  \
        ->UseManualTime()                                                                          \
        ->Iterations(1)                                                                            \
        ->Unit(benchmark::kMillisecond)

VELA_CHAIN_STEP(start, Step::Start);
VELA_CHAIN_STEP(first_get_service, Step::FirstGetService);
VELA_CHAIN_STEP(stop, Step::Stop);

} // namespace

BENCHMARK_MAIN();
