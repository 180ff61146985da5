// The whole life of the bundle in a framework, step by step: install and start, the
// configuration's Update until it is done, the first GetService (which loads the module and
// creates the component), release, Remove until it is done, uninstall, and the framework's stop.
// Each cycle runs in a fresh framework with Declarative Services and Configuration Admin started
// as bundles; only the named step is on the clock. Every repetition is one cycle, so the
// medians are medians of cycles.
#include "support/QuietMain.h"
#include "support/Threads.h"

#include "connector/ConnectorApi.h"
#include "hoststub/Journal.h"
#include "hoststub/Scenario.h"
#include "rcf/ApplicationService.h"

#include "compendiumsetup/CompendiumBundles.h"

#include <cppmicroservices/Bundle.h>
#include <cppmicroservices/BundleContext.h>
#include <cppmicroservices/Framework.h>
#include <cppmicroservices/FrameworkEvent.h>
#include <cppmicroservices/FrameworkFactory.h>
#include <cppmicroservices/cm/ConfigurationAdmin.hpp>
#include <cppmicroservices/servicecomponent/ComponentConstants.hpp>

#include <benchmark/benchmark.h>
#include <boost/program_options/options_description.hpp>

#include <chrono>
#include <memory>
#include <string>

namespace
{

using benchsupport::require;
using cppmicroservices::service::cm::ConfigurationAdmin;
using Clock = std::chrono::steady_clock;

const char* const kModule = VELA_BENCH_MODULE_PATH;
const char* const kPid = "tarvexservicehost::rcf::vela";

enum class Step
{
    InstallStart,
    Update,
    FirstGetService,
    Release,
    Remove,
    Uninstall,
    FrameworkStop,
    Whole
};

// One cycle; returns the seconds that `timed` took (all steps together for Step::Whole).
double cycle(Step timed)
{
    double seconds = 0;
    auto measure = [&](Step step, auto&& work)
    {
        const auto start = Clock::now();
        work();
        if (timed == step || timed == Step::Whole)
        {
            seconds += std::chrono::duration<double>(Clock::now() - start).count();
        }
    };

    auto framework = cppmicroservices::FrameworkFactory().NewFramework();
    framework.Start();
    auto context = framework.GetBundleContext();
    compendiumsetup::startCompendium(context);
    auto admin = context.GetService(context.GetServiceReference<ConfigurationAdmin>());
    require(admin != nullptr, "no Configuration Admin service");
    auto configuration = admin->GetConfiguration(kPid);

    cppmicroservices::Bundle bundle;
    measure(Step::InstallStart,
            [&]
            {
                auto bundles = context.InstallBundles(kModule);
                require(bundles.size() == 1, "the module holds not exactly one bundle");
                bundle = bundles.front();
                bundle.Start();
            });
    measure(Step::Update, [&] { configuration->Update({{"k", std::string("v")}}).get(); });
    const auto references = context.GetServiceReferences<rcf::ApplicationService>("(mode=vela)");
    require(references.size() == 1, "no rcf::ApplicationService with (mode=vela)");
    std::shared_ptr<rcf::ApplicationService> service;
    measure(Step::FirstGetService, [&] { service = context.GetService(references.front()); });
    require(service != nullptr, "the component could not be created");
    measure(Step::Release, [&] { service.reset(); });
    measure(Step::Remove, [&] { configuration->Remove().get(); });
    configuration.reset();
    admin.reset();
    measure(Step::Uninstall, [&] { bundle.Uninstall(); });
    measure(Step::FrameworkStop,
            [&]
            {
                framework.Stop();
                framework.WaitForStop(std::chrono::milliseconds::zero());
            });
    return seconds;
}

void step(benchmark::State& state, Step timed)
{
    for (auto _ : state)
    {
        state.SetIterationTime(cycle(timed));
    }
}

// One cycle per repetition: the reported median is the median of 200 cycles.
#define VELA_CYCLE_STEP(label, timed)                                                              \
    BENCHMARK_CAPTURE(step, label, timed)                                                          \
        ->Name("cycle/" #label)                                                                    \
        ->UseManualTime()                                                                          \
        ->Iterations(1)                                                                            \
        ->Repetitions(200)                                                                         \
        ->Unit(benchmark::kMicrosecond)

VELA_CYCLE_STEP(install_start, Step::InstallStart);
VELA_CYCLE_STEP(update, Step::Update);
VELA_CYCLE_STEP(first_get_service, Step::FirstGetService);
VELA_CYCLE_STEP(release, Step::Release);
VELA_CYCLE_STEP(remove, Step::Remove);
VELA_CYCLE_STEP(uninstall, Step::Uninstall);
VELA_CYCLE_STEP(framework_stop, Step::FrameworkStop);
VELA_CYCLE_STEP(whole, Step::Whole);

} // namespace

int main(int argc, char** argv)
{
    // The module's own dependencies stay resident, as in a service host, so that the first
    // GetService loads the module file alone: the host's libraries, Boost.Program_options and
    // the component API.
    require(connector::getConnector() != nullptr, "the connector library hands out no connector");
    const boost::program_options::options_description resident("resident");
    benchmark::DoNotOptimize(&resident);
    benchmark::DoNotOptimize(
        cppmicroservices::service::component::ComponentConstants::COMPONENT_NAME.size());
    hoststub::Scenario::reset();
    return benchsupport::quietMain(argc, argv);
}
