// Loading the module: installing it (which reads the manifest out of its resource archive)
// against a bare dlopen and dlclose of the same file; and whole cycles through the framework:
// install, configuration, service, run, shutdown, uninstall.
#include "support/ArgumentLists.h"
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

#include <benchmark/benchmark.h>

#include <chrono>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

using benchsupport::require;
using cppmicroservices::service::cm::ConfigurationAdmin;

const char* const kModule = VELA_BENCH_MODULE_PATH;
const char* const kPid = "tarvexservicehost::rcf::vela";

cppmicroservices::BundleContext* g_context = nullptr;

bool moduleLoaded()
{
    void* handle = dlopen(kModule, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
    {
        return false;
    }
    dlclose(handle);
    return true;
}

void dlopenDlclose(benchmark::State& state)
{
    // Only a module that is not mapped yet costs a load; a leftover mapping would make this a
    // reference count.
    if (moduleLoaded())
    {
        state.SkipWithError("the module is still loaded by the framework");
        return;
    }
    for (auto _ : state)
    {
        void* handle = dlopen(kModule, RTLD_NOW | RTLD_LOCAL);
        require(handle != nullptr, "dlopen of the module failed");
        dlclose(handle);
    }
}

void installReadManifest(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto bundles = g_context->InstallBundles(kModule);
        require(bundles.size() == 1, "the module holds not exactly one bundle");
        const auto& headers = bundles.front().GetHeaders();
        require(headers.count("scr") == 1, "the manifest has no scr section");
        benchmark::DoNotOptimize(headers.size());
        bundles.front().Uninstall();
    }
}

void wholeCycle(benchmark::State& state)
{
    hoststub::Scenario::reset();
    hoststub::Journal::setEnabled(false);
    const auto adminReference = g_context->GetServiceReference<ConfigurationAdmin>();
    require(static_cast<bool>(adminReference), "no Configuration Admin service");
    const auto admin = g_context->GetService(adminReference);
    const auto args = benchsupport::argumentList(3);
    for (auto _ : state)
    {
        auto bundles = g_context->InstallBundles(kModule);
        require(bundles.size() == 1, "the module holds not exactly one bundle");
        bundles.front().Start();

        auto configuration = admin->GetConfiguration(kPid);
        configuration->Update().get();

        const auto references =
            g_context->GetServiceReferences<rcf::ApplicationService>("(mode=vela)");
        require(!references.empty(), "no rcf::ApplicationService with (mode=vela)");
        auto service = g_context->GetService(references.front());
        require(service != nullptr, "the component could not be created");

        // The instant host delivers the request itself, on a thread of its own, just before run
        // reaches its final wait; the wait then returns at once.
        hoststub::Scenario::requestShutdownAt(hoststub::HostCall::PublishAgentRegistration,
                                              hoststub::ShutdownRequest::Stop);
        int code = -1;
        std::thread runner([&] { code = service->run(args); });
        runner.join();
        require(code == 0, "run did not return 0");

        service.reset();
        configuration->Remove().get();
        bundles.front().Uninstall();
    }
}

BENCHMARK(dlopenDlclose)->Name("module/dlopen_dlclose");
BENCHMARK(installReadManifest)->Name("module/install_read_manifest");
BENCHMARK(wholeCycle)->Name("module/whole_cycle")->UseRealTime();

// Runs the benchmarks with g_context set to a started framework's context, DS and CM running.
void inStartedFramework(void (*runBenchmarks)())
{
    auto framework = cppmicroservices::FrameworkFactory().NewFramework();
    framework.Start();
    {
        cppmicroservices::BundleContext context = framework.GetBundleContext();
        compendiumsetup::startCompendium(context);
        g_context = &context;
        runBenchmarks();
        g_context = nullptr;
    }
    framework.Stop();
    framework.WaitForStop(std::chrono::milliseconds::zero());
}

} // namespace

int main(int argc, char** argv)
{
    // The module's own dependencies stay resident, as in a service host, so that dlopen measures
    // the module file alone.
    require(connector::getConnector() != nullptr, "the connector library hands out no connector");
    return benchsupport::quietMain(argc, argv, inStartedFramework);
}
