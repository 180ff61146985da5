// How the framework's costs grow: the service registry at 10 to 10,000 services, bundles
// installed, started, stopped and uninstalled 1 to 300 at a time, one service's registration and
// unregistration with 1 to 1,000 service listeners, Declarative Services starting 1 to 100
// immediate components, and an archive of 65,000 top-level folders refused. Public API only, so
// that the same source builds against either CppMicroServices package; bench/scale runs both
// builds side by side.
//
//   bench_scale [Google Benchmark flags]       the timed cases
//   bench_scale --memory services|bundles      resident bytes per registered service or per
//                                              installed bundle, as one line of JSON
#include "support/BundleFiles.h"
#include "support/ScaleInterfaces.h"

#include "compendiumsetup/CompendiumBundles.h"

#include <cppmicroservices/Bundle.h>
#include <cppmicroservices/BundleContext.h>
#include <cppmicroservices/Framework.h>
#include <cppmicroservices/FrameworkEvent.h>
#include <cppmicroservices/FrameworkFactory.h>
#include <cppmicroservices/ServiceEvent.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using benchscale::Marker;
using benchscale::Other;
using cppmicroservices::Bundle;
using cppmicroservices::BundleContext;
using cppmicroservices::ServiceEvent;
using cppmicroservices::ServiceProperties;
using cppmicroservices::ServiceRegistration;
using Clock = std::chrono::steady_clock;

const char* const kComponentsModule = VELA_BENCH_COMPONENTS_MODULE;
constexpr int kMostBundles = 300;
constexpr int kMostComponents = 100;
constexpr int kArchiveFolders = 65000;

class MarkerImpl final : public Marker
{
};

class OtherImpl final : public Other
{
};

double seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A started framework for one benchmark, stopped when it goes.
class RunningFramework
{
public:
    RunningFramework() : m_framework(cppmicroservices::FrameworkFactory().NewFramework())
    {
        m_framework.Start();
    }
    ~RunningFramework()
    {
        m_framework.Stop();
        m_framework.WaitForStop(std::chrono::milliseconds::zero());
    }
    RunningFramework(const RunningFramework&) = delete;
    RunningFramework& operator=(const RunningFramework&) = delete;

    BundleContext context() { return m_framework.GetBundleContext(); }

private:
    cppmicroservices::Framework m_framework;
};

// The bundle files the cases install, written once into a scratch folder that goes at exit.
class Files
{
public:
    static Files& get()
    {
        static Files files;
        return files;
    }

    const std::string& bundle(int index) const { return m_bundles.at(static_cast<size_t>(index)); }
    const std::string& components(int count);
    const std::string& folders();

private:
    Files();
    ~Files() { std::filesystem::remove_all(m_dir); }

    std::string m_dir;
    std::vector<std::string> m_bundles;
    std::vector<std::pair<int, std::string>> m_components;
    std::string m_folders;
};

Files::Files()
{
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vela-bench-scale-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
    {
        throw std::runtime_error("no scratch folder for the bundle files");
    }
    m_dir = pattern;
    for (int i = 0; i < kMostBundles; ++i)
    {
        const std::string name = "bench_bundle_" + std::to_string(i);
        m_bundles.push_back(m_dir + "/" + name + ".zip");
        benchsupport::writeFile(
            m_bundles.back(), benchsupport::zipArchive(
                                  {{name + "/manifest.json", benchsupport::bundleManifest(name)}}));
    }
}

// The components' module with an archive declaring `count` immediate components appended.
const std::string& Files::components(int count)
{
    for (const auto& made : m_components)
    {
        if (made.first == count)
        {
            return made.second;
        }
    }
    std::ifstream in(kComponentsModule, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty())
    {
        throw std::runtime_error(std::string("cannot read ") + kComponentsModule);
    }
    const std::string name = "bench_components_" + std::to_string(count);
    std::string components;
    for (int i = 0; i < count; ++i)
    {
        components += std::string(i == 0 ? "" : ", ") + "{\"name\": \"benchscale_c" +
                      std::to_string(i) +
                      "\", \"implementation-class\": \"Immediate\", \"immediate\": true, "
                      "\"service\": {\"interfaces\": [\"benchscale::Marker\"]}}";
    }
    bytes += benchsupport::zipArchive(
        {{name + "/manifest.json",
          benchsupport::bundleManifest(name, "\"scr\": {\"version\": 1, \"components\": [" +
                                                 components + "]}")}});
    m_components.emplace_back(count, m_dir + "/" + name + ".so");
    benchsupport::writeFile(m_components.back().second, bytes);
    return m_components.back().second;
}

// 65,000 top-level folders and no manifest: both libraries refuse it. The folders are not in
// order of their names, so that a reader that sorts and one that does not do different work.
const std::string& Files::folders()
{
    if (m_folders.empty())
    {
        std::vector<benchsupport::ZipFile> entries;
        entries.reserve(kArchiveFolders);
        for (int i = 0; i < kArchiveFolders; ++i)
        {
            char name[16];
            std::snprintf(name, sizeof name, "f%05d/", (i * 7919 + 5) % kArchiveFolders);
            entries.push_back({name, ""});
        }
        m_folders = m_dir + "/folders.zip";
        benchsupport::writeFile(m_folders, benchsupport::zipArchive(entries));
    }
    return m_folders;
}

// Services of one interface, their properties made beforehand: idx, and rankings from -2 to 2 so
// that the best one is neither the first nor the last registered.
struct Services
{
    explicit Services(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            objects.push_back(std::make_shared<MarkerImpl>());
            properties.push_back(
                {{"idx", i}, {"kind", std::string("bench")}, {"service.ranking", (i * 7) % 5 - 2}});
        }
        registrations.reserve(static_cast<size_t>(count));
    }

    void registerAll(BundleContext& context)
    {
        for (size_t i = 0; i < objects.size(); ++i)
        {
            registrations.push_back(context.RegisterService<Marker>(objects[i], properties[i]));
        }
    }

    void unregisterAll()
    {
        for (auto& registration : registrations)
        {
            registration.Unregister();
        }
        registrations.clear();
    }

    std::vector<std::shared_ptr<MarkerImpl>> objects;
    std::vector<ServiceProperties> properties;
    std::vector<ServiceRegistration<Marker>> registrations;
};

// ---- the service registry ---------------------------------------------------------------

void registerServices(benchmark::State& state)
{
    RunningFramework framework;
    auto context = framework.context();
    Services services(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        const auto start = Clock::now();
        services.registerAll(context);
        state.SetIterationTime(seconds(start));
        services.unregisterAll();
    }
}

void unregisterServices(benchmark::State& state)
{
    RunningFramework framework;
    auto context = framework.context();
    Services services(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        services.registerAll(context);
        const auto start = Clock::now();
        services.unregisterAll();
        state.SetIterationTime(seconds(start));
    }
}

// One lookup with N services of the interface registered, and ten of another interface.
template <class Lookup>
void lookup(benchmark::State& state, Lookup&& call)
{
    RunningFramework framework;
    auto context = framework.context();
    const auto count = static_cast<int>(state.range(0));
    Services services(count);
    services.registerAll(context);
    std::vector<ServiceRegistration<Other>> others;
    for (int i = 0; i < 10; ++i)
    {
        others.push_back(context.RegisterService<Other>(std::make_shared<OtherImpl>()));
    }
    for (auto _ : state)
    {
        call(context, count);
    }
}

void referencesOfInterface(benchmark::State& state)
{
    lookup(state,
           [](BundleContext& context, int count)
           {
               auto references = context.GetServiceReferences<Marker>();
               if (references.size() != static_cast<size_t>(count))
               {
                   throw std::logic_error("GetServiceReferences missed services");
               }
               benchmark::DoNotOptimize(references.data());
           });
}

void referencesFiltered(benchmark::State& state)
{
    const std::string filter = "(idx=" + std::to_string(state.range(0) / 2) + ")";
    lookup(state,
           [&filter](BundleContext& context, int)
           {
               auto references = context.GetServiceReferences<Marker>(filter);
               if (references.size() != 1)
               {
                   throw std::logic_error("the filtered lookup did not find one service");
               }
               benchmark::DoNotOptimize(references.data());
           });
}

void bestReference(benchmark::State& state)
{
    lookup(state,
           [](BundleContext& context, int)
           {
               auto reference = context.GetServiceReference<Marker>();
               if (!reference)
               {
                   throw std::logic_error("GetServiceReference found nothing");
               }
               benchmark::DoNotOptimize(reference);
           });
}

// The ten services of the other interface, whatever the number of the first.
void referencesOfAnotherInterface(benchmark::State& state)
{
    lookup(state,
           [](BundleContext& context, int)
           {
               auto references = context.GetServiceReferences<Other>();
               if (references.size() != 10)
               {
                   throw std::logic_error("GetServiceReferences<Other> missed services");
               }
               benchmark::DoNotOptimize(references.data());
           });
}

// ---- bundles ----------------------------------------------------------------------------

enum class Phase
{
    Install,
    Start,
    Stop,
    Uninstall
};

// Each iteration installs, starts, stops and uninstalls N bundles, timing one phase. Between start
// and stop each bundle registers a service and gets one of the system bundle's, so that a stop
// has something of its own to give back while N others are registered.
void bundleLifecycle(benchmark::State& state, Phase timed)
{
    RunningFramework framework;
    auto context = framework.context();
    auto shared = context.RegisterService<Other>(std::make_shared<OtherImpl>());
    const auto sharedReference = context.GetServiceReference<Other>();
    const auto count = static_cast<int>(state.range(0));
    auto& files = Files::get();
    std::vector<Bundle> bundles;
    std::vector<std::shared_ptr<Other>> used;
    for (auto _ : state)
    {
        double elapsed = 0;
        const auto phase = [&](Phase which, auto&& work)
        {
            const auto start = Clock::now();
            for (int i = 0; i < count; ++i)
            {
                work(i);
            }
            if (which == timed)
            {
                elapsed = seconds(start);
            }
        };
        phase(Phase::Install,
              [&](int i) { bundles.push_back(context.InstallBundles(files.bundle(i)).at(0)); });
        phase(Phase::Start, [&](int i) { bundles[static_cast<size_t>(i)].Start(); });
        for (auto& bundle : bundles)
        {
            auto own = bundle.GetBundleContext();
            own.RegisterService<Marker>(std::make_shared<MarkerImpl>());
            used.push_back(own.GetService(sharedReference));
        }
        phase(Phase::Stop, [&](int i) { bundles[static_cast<size_t>(i)].Stop(); });
        used.clear();
        phase(Phase::Uninstall, [&](int i) { bundles[static_cast<size_t>(i)].Uninstall(); });
        bundles.clear();
        state.SetIterationTime(elapsed);
    }
    shared.Unregister();
}

// ---- service listeners ------------------------------------------------------------------

// One registration and unregistration of a Marker (kind=bench) with M service listeners that
// have this filter.
void listeners(benchmark::State& state, const char* filter)
{
    RunningFramework framework;
    auto context = framework.context();
    long delivered = 0;
    std::vector<cppmicroservices::ListenerToken> tokens;
    for (int i = 0; i < state.range(0); ++i)
    {
        tokens.push_back(
            context.AddServiceListener([&delivered](const ServiceEvent&) { ++delivered; }, filter));
    }
    auto service = std::make_shared<MarkerImpl>();
    const ServiceProperties properties{{"kind", std::string("bench")}};
    for (auto _ : state)
    {
        auto registration = context.RegisterService<Marker>(service, properties);
        registration.Unregister();
    }
    benchmark::DoNotOptimize(delivered);
    for (auto& token : tokens)
    {
        context.RemoveListener(std::move(token));
    }
}

// ---- Declarative Services ---------------------------------------------------------------

// Counts the Marker services registered, for a wait until K are.
class Registrations
{
public:
    void count(const ServiceEvent& event)
    {
        if (event.GetType() == ServiceEvent::SERVICE_REGISTERED)
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_count;
            m_changed.notify_all();
        }
    }

    void waitFor(int expected)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::seconds(60),
                                [&] { return m_count >= expected; }))
        {
            throw std::runtime_error("the components' services were not registered in time");
        }
        m_count = 0;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
};

// K immediate components, from the bundle's start until all K services are registered.
void immediateComponents(benchmark::State& state)
{
    RunningFramework framework;
    auto context = framework.context();
    compendiumsetup::startCompendium(context);
    const auto count = static_cast<int>(state.range(0));
    const std::string& location = Files::get().components(count);
    Registrations registrations;
    auto token =
        context.AddServiceListener([&](const ServiceEvent& event) { registrations.count(event); },
                                   "(objectclass=benchscale::Marker)");
    const auto cycle = [&]
    {
        auto bundle = context.InstallBundles(location).at(0);
        const auto start = Clock::now();
        bundle.Start();
        registrations.waitFor(count);
        const double elapsed = seconds(start);
        bundle.Stop();
        bundle.Uninstall();
        return elapsed;
    };
    // The module loads once for the process: not on the clock.
    cycle();
    for (auto _ : state)
    {
        state.SetIterationTime(cycle());
    }
    context.RemoveListener(std::move(token));
}

// ---- the archive reader -----------------------------------------------------------------

void refuseFolders(benchmark::State& state)
{
    RunningFramework framework;
    auto context = framework.context();
    const std::string& location = Files::get().folders();
    for (auto _ : state)
    {
        try
        {
            context.InstallBundles(location);
            state.SkipWithError("the archive of 65,000 folders was installed");
            return;
        }
        catch (const std::runtime_error&)
        {
        }
    }
}

// ---- resident memory --------------------------------------------------------------------

long residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// What N registered services (of one interface, with the properties above) or N installed
// bundles add to the resident set, per service or bundle. The objects and files are made before
// the first reading, and a few of each come and go before it, so that only the framework's own
// records are counted.
int measureMemory(const std::string& what)
{
    RunningFramework framework;
    auto context = framework.context();
    double perItem = 0;
    int count = 0;
    if (what == "services")
    {
        count = 10000;
        Services warmUp(100);
        warmUp.registerAll(context);
        warmUp.unregisterAll();
        Services services(count);
        const long before = residentBytes();
        services.registerAll(context);
        perItem = static_cast<double>(residentBytes() - before) / count;
        services.unregisterAll();
    }
    else if (what == "bundles")
    {
        count = kMostBundles;
        auto& files = Files::get();
        context.InstallBundles(files.bundle(0)).at(0).Uninstall();
        const long before = residentBytes();
        for (int i = 0; i < count; ++i)
        {
            context.InstallBundles(files.bundle(i));
        }
        perItem = static_cast<double>(residentBytes() - before) / count;
    }
    else
    {
        std::fprintf(stderr, "bench_scale: --memory takes services or bundles, not '%s'\n",
                     what.c_str());
        return 2;
    }
    std::printf("{\"memory\": \"%s\", \"count\": %d, \"bytes_per\": %.1f}\n", what.c_str(), count,
                perItem);
    return 0;
}

// ---- the cases --------------------------------------------------------------------------

void registrySizes(benchmark::internal::Benchmark* b)
{
    b->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
}

void bundleSizes(benchmark::internal::Benchmark* b)
{
    b->Arg(1)->Arg(10)->Arg(100)->Arg(kMostBundles)->UseManualTime();
}

void listenerSizes(benchmark::internal::Benchmark* b)
{
    b->Arg(1)->Arg(10)->Arg(100)->Arg(1000);
}

BENCHMARK(registerServices)->Name("registry/register")->Apply(registrySizes)->UseManualTime();
BENCHMARK(referencesOfInterface)->Name("registry/references")->Apply(registrySizes);
BENCHMARK(referencesFiltered)->Name("registry/references_filtered")->Apply(registrySizes);
BENCHMARK(bestReference)->Name("registry/best_reference")->Apply(registrySizes);
BENCHMARK(referencesOfAnotherInterface)->Name("registry/references_other")->Apply(registrySizes);
BENCHMARK(unregisterServices)->Name("registry/unregister")->Apply(registrySizes)->UseManualTime();

BENCHMARK_CAPTURE(bundleLifecycle, install, Phase::Install)
    ->Name("bundles/install")
    ->Apply(bundleSizes);
BENCHMARK_CAPTURE(bundleLifecycle, start, Phase::Start)->Name("bundles/start")->Apply(bundleSizes);
BENCHMARK_CAPTURE(bundleLifecycle, stop, Phase::Stop)->Name("bundles/stop")->Apply(bundleSizes);
BENCHMARK_CAPTURE(bundleLifecycle, uninstall, Phase::Uninstall)
    ->Name("bundles/uninstall")
    ->Apply(bundleSizes);

BENCHMARK_CAPTURE(listeners, matching, "(kind=bench)")
    ->Name("listeners/matching")
    ->Apply(listenerSizes);
BENCHMARK_CAPTURE(listeners, not_matching, "(kind=other)")
    ->Name("listeners/not_matching")
    ->Apply(listenerSizes);
BENCHMARK_CAPTURE(listeners, other_interface, "(objectclass=benchscale::Other)")
    ->Name("listeners/other_interface")
    ->Apply(listenerSizes);

BENCHMARK(immediateComponents)
    ->Name("ds/immediate_components")
    ->Arg(1)
    ->Arg(10)
    ->Arg(kMostComponents)
    ->UseManualTime();

BENCHMARK(refuseFolders)->Name("archive/refuse_65000_folders")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    try
    {
        if (argc == 3 && std::strcmp(argv[1], "--memory") == 0)
        {
            return measureMemory(argv[2]);
        }
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv))
        {
            return 1;
        }
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "bench_scale: %s\n", error.what());
        return 1;
    }
}
