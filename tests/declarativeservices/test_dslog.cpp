// What Declarative Services and Configuration Admin log through a registered LogService: a
// recording LogService, registered before or after the bundles start, and the situations each
// bundle reports (a component that cannot be made, a bad description, a ManagedService whose
// Updated throws).
#include "ClogCapture.h"
#include "RuntimeHost.h"

#include "cppmicroservices/Constants.h"
#include "cppmicroservices/cm/ManagedService.hpp"
#include "cppmicroservices/logservice/LogService.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using namespace cppmicroservices;
using logservice::SeverityLevel;

struct Entry
{
    SeverityLevel level;
    std::string message;
    bool reference;
    bool exception;
};

// Records every Log call; the bundles ask it for no Logger.
class RecordingLog final : public logservice::LogService
{
public:
    void Log(SeverityLevel level, std::string const& message) override
    {
        Record({level, message, false, false});
    }
    void Log(SeverityLevel level, std::string const& message, const std::exception_ptr ex) override
    {
        Record({level, message, false, ex != nullptr});
    }
    void Log(ServiceReferenceBase const&, SeverityLevel level, std::string const& message) override
    {
        Record({level, message, true, false});
    }
    void Log(ServiceReferenceBase const&, SeverityLevel level, std::string const& message,
             const std::exception_ptr ex) override
    {
        Record({level, message, true, ex != nullptr});
    }
    [[nodiscard]] std::shared_ptr<logservice::Logger> getLogger(std::string const&) const override
    {
        return nullptr;
    }
    [[nodiscard]] std::shared_ptr<logservice::Logger> getLogger(Bundle const&,
                                                                std::string const&) const override
    {
        return nullptr;
    }

    std::vector<Entry> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::move(entries);
    }

private:
    void Record(Entry entry)
    {
        std::lock_guard<std::mutex> lock(mutex);
        entries.push_back(std::move(entry));
    }
    std::mutex mutex;
    std::vector<Entry> entries;
};

class ThrowingManagedService final : public service::cm::ManagedService
{
public:
    void Updated(AnyMap const&) override { throw std::runtime_error("managed service failed"); }
};

char const* LevelName(SeverityLevel level)
{
    switch (level)
    {
    case SeverityLevel::LOG_ERROR:
        return "error";
    case SeverityLevel::LOG_WARNING:
        return "warning";
    case SeverityLevel::LOG_INFO:
        return "info";
    case SeverityLevel::LOG_DEBUG:
        break;
    }
    return "debug";
}

// One situation a bundle reports, and what the report is known by on both libraries: its level
// and a part of its message (the texts differ around it).
struct Situation
{
    std::string name;
    std::function<void(BundleContext)> run;
    std::string part;
};

void PrintTo(Situation const& s, std::ostream* os)
{
    *os << s.name;
}

void InstallComponents(BundleContext context, std::string const& components)
{
    context
        .InstallBundles(DSRUNTIME_BUNDLE_PATH,
                        dsruntime::scrManifest("dsruntime_bundle", components))
        .at(0)
        .Start();
}

std::vector<Situation> const situations = {
    {"a component whose class cannot be made",
     [](BundleContext context) {
         InstallComponents(context, R"j([{"implementation-class": "nosuch", "immediate": true}])j");
     },
     "activation failed"},
    {"a component description without an implementation class",
     [](BundleContext context) { InstallComponents(context, R"j([{"name": "nameless"}])j"); },
     "implementation-class"},
    {"a ManagedService whose Updated throws",
     [](BundleContext context)
     {
         auto registration = context.RegisterService<service::cm::ManagedService>(
             std::make_shared<ThrowingManagedService>(),
             ServiceProperties{{Constants::SERVICE_PID, std::string("throws")}});
         auto admin =
             context.GetService(context.GetServiceReference<service::cm::ConfigurationAdmin>());
         runtimetest::RuntimeHost::settle(admin->GetConfiguration("throws")->Update({{"k", 1}}));
         registration.Unregister();
     },
     "managed service failed"},
};

class BundleLogService : public testing::TestWithParam<Situation>
{
protected:
    // The situation on a framework with the bundles started, the LogService registered before
    // or after they start; what was logged, and what went to std::clog.
    std::vector<Entry> Run(bool registerFirst, std::string& clogged)
    {
        auto log = std::make_shared<RecordingLog>();
        velatest::ClogCapture captured;
        {
            auto framework = FrameworkFactory().NewFramework();
            framework.Start();
            auto context = framework.GetBundleContext();
            ServiceRegistration<logservice::LogService> registration;
            if (registerFirst)
            {
                registration = context.RegisterService<logservice::LogService>(log);
            }
            compendiumsetup::startCompendium(context);
            if (!registerFirst)
            {
                registration = context.RegisterService<logservice::LogService>(log);
            }
            GetParam().run(context);
            framework.Stop();
            framework.WaitForStop(velatest::bound);
        }
        clogged = captured.text.str();
        return log->Take();
    }
};

TEST_P(BundleLogService, TheFailureIsLoggedAsAnErrorWhicheverStartedFirst)
{
    for (bool const registerFirst : {true, false})
    {
        SCOPED_TRACE(registerFirst ? "LogService registered first" : "bundles started first");
        std::string clogged;
        auto const entries = Run(registerFirst, clogged);
        std::string all;
        bool found = false;
        for (auto const& e : entries)
        {
            all += std::string(LevelName(e.level)) + ": " + e.message + "\n";
            found = found || (e.level == SeverityLevel::LOG_ERROR &&
                              e.message.find(GetParam().part) != std::string::npos);
        }
        EXPECT_TRUE(found) << all;
        // With the framework log off, the bundles write nothing of their own to std::clog.
        EXPECT_EQ(clogged, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Situations, BundleLogService, testing::ValuesIn(situations));

// A component's activation failure carries the exception it failed with.
TEST(BundleLogServiceActivation, CarriesTheException)
{
    auto log = std::make_shared<RecordingLog>();
    auto framework = FrameworkFactory().NewFramework();
    framework.Start();
    auto context = framework.GetBundleContext();
    auto registration = context.RegisterService<logservice::LogService>(log);
    compendiumsetup::startCompendium(context);
    InstallComponents(context, R"j([{"implementation-class": "nosuch", "immediate": true}])j");
    framework.Stop();
    framework.WaitForStop(velatest::bound);
    bool carried = false;
    for (auto const& e : log->Take())
    {
        carried = carried || (e.level == SeverityLevel::LOG_ERROR && e.exception);
    }
    EXPECT_TRUE(carried);
}

} // namespace
