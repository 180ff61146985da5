// Declarative Services reference kinds, through the reference-kinds bundle: what each policy,
// option and cardinality does as the services it references come and go. Every row says what
// one component journals at each step; the steps register and unregister services A (rank 0),
// B (rank 10) and C (rank -5) and run synchronously inside RegisterService and Unregister.
#include "ClogCapture.h"
#include "DsRefs.h"
#include "DsRefsJournal.h"
#include "FrameworkReports.h"

#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/Constants.h"
#include "cppmicroservices/Framework.h"
#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/FrameworkFactory.h"
#include "cppmicroservices/ServiceEvent.h"

#include "compendiumsetup/CompendiumBundles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace cppmicroservices;
using dstest::checkOurReports;

class NamedDep final : public dsrefs::Dep
{
public:
    explicit NamedDep(std::string n) : name(std::move(n)) {}
    std::string Name() const override { return name; }

private:
    std::string const name;
};

int RankOf(std::string const& name)
{
    return name == "A" ? 0 : name == "B" ? 10 : -5;
}

/// A framework with Declarative Services and Configuration Admin, the reference-kinds bundle
/// installed, and the steps of a scenario: "start" and "stop" of the bundle, "+X" and "-X" to
/// register and unregister service X, "get" for a first use of the delayed component.
class Host
{
public:
    explicit Host(bool log = false)
        : framework(FrameworkFactory().NewFramework(
              FrameworkConfiguration{{Constants::FRAMEWORK_LOG, log}}))
    {
        framework.Start();
        context = framework.GetBundleContext();
        compendiumsetup::startCompendium(context);
        token = context.AddFrameworkListener(
            [this](FrameworkEvent const& e)
            {
                std::lock_guard<std::mutex> lock(mutex);
                reports.push_back(dstest::EventText(e));
            });
        // The service events of the components that provide one go into their journals.
        serviceToken = context.AddServiceListener(
            [](ServiceEvent const& e)
            {
                auto name = e.GetServiceReference().GetProperty("component.name");
                dsrefs::Record(name.ToStringNoExcept(), EventName(e.GetType()));
            },
            "(" + Constants::OBJECTCLASS + "=dsrefs::Provided)");
        bundle = context.InstallBundles(DSREFS_BUNDLE_PATH).at(0);
        dsrefs::TakeJournal();
    }

    ~Host()
    {
        context.RemoveListener(std::move(serviceToken));
        context.RemoveListener(std::move(token));
        framework.Stop();
        framework.WaitForStop(std::chrono::seconds(10));
        dsrefs::TakeJournal();
    }

    void Step(std::string const& step)
    {
        if (step == "start")
        {
            bundle.Start();
        }
        else if (step == "stop")
        {
            bundle.Stop();
        }
        else if (step == "get")
        {
            auto refs = context.GetServiceReferences<dsrefs::Provided>(
                "(component.name=delayed_dynamic_greedy_0_1)");
            ASSERT_EQ(refs.size(), 1u);
            // Let go at once: the framework keeps it for this bundle until it is unregistered.
            ASSERT_TRUE(context.GetService(refs.front()));
        }
        else if (step[0] == '+')
        {
            std::string const name = step.substr(1);
            registered[name] = context.RegisterService<dsrefs::Dep>(
                std::make_shared<NamedDep>(name),
                ServiceProperties{{Constants::SERVICE_RANKING, RankOf(name)}, {"name", name}});
        }
        else
        {
            registered.at(step.substr(1)).Unregister();
        }
    }

    /// Runs the steps; per component, what it journaled at each of them. `settle`, per step,
    /// waits for what the step starts elsewhere before the step's journal is taken.
    std::map<std::string, std::vector<std::string>>
    Run(std::vector<std::string> const& steps,
        std::map<std::string, std::function<void()>> const& settle = {})
    {
        std::map<std::string, std::vector<std::string>> result;
        for (std::size_t i = 0; i < steps.size(); ++i)
        {
            Step(steps[i]);
            if (auto it = settle.find(steps[i]); it != settle.end())
            {
                it->second();
            }
            for (auto const& kv : dsrefs::TakeJournal())
            {
                auto& journal = result[kv.first];
                journal.resize(steps.size());
                journal[i] = kv.second;
            }
        }
        for (auto& kv : result)
        {
            kv.second.resize(steps.size());
        }
        return result;
    }

    bool Reported(std::string const& part)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto const& r : reports)
        {
            if (r.find(part) != std::string::npos)
            {
                return true;
            }
        }
        return false;
    }

    static std::string EventName(ServiceEvent::Type type)
    {
        switch (type)
        {
        case ServiceEvent::SERVICE_REGISTERED:
            return "REGISTERED";
        case ServiceEvent::SERVICE_MODIFIED:
            return "MODIFIED";
        case ServiceEvent::SERVICE_UNREGISTERING:
            return "UNREGISTERING";
        case ServiceEvent::SERVICE_MODIFIED_ENDMATCH:
            return "ENDMATCH";
        }
        return "?";
    }

    Framework framework;
    BundleContext context;
    Bundle bundle;

private:
    ListenerToken token;
    ListenerToken serviceToken;
    std::map<std::string, ServiceRegistration<dsrefs::Dep>> registered;
    std::mutex mutex;
    std::vector<std::string> reports;
};

struct Row
{
    std::string component;
    std::vector<std::string> journal;
};

std::ostream& operator<<(std::ostream& os, Row const& row)
{
    return os << row.component;
}

std::string RowName(::testing::TestParamInfo<Row> const& info)
{
    return info.param.component;
}

// The journal entries of a teardown and of a new instance of a static component.
std::string Reactivate(std::string const& injected)
{
    return "Deactivate dtor ctor(" + injected + ") Activate";
}

std::vector<std::string> const probeSteps{"start", "+A", "+B", "+C", "-B", "-C", "-A", "stop"};

// clang-format off
Row const probeRows[] = {
    //                          start                       +A                            +B                       +C                        -B                       -C                      -A                                      stop
    {"static_reluctant_1_1",   {"",                         "ctor(A) Activate",           "",                      "",                       "",                      "",                     "Deactivate dtor",                      ""}},
    {"static_greedy_1_1",      {"",                         "ctor(A) Activate",           Reactivate("B"),         "",                       Reactivate("A"),         "",                     "Deactivate dtor",                      ""}},
    {"dynamic_reluctant_1_1",  {"",                         "ctor Bind(A) Activate",      "",                      "",                       "",                      "",                     "Deactivate Unbind(A) dtor",            ""}},
    {"dynamic_greedy_1_1",     {"",                         "ctor Bind(A) Activate",      "Bind(B) Unbind(A)",     "",                       "Bind(A) Unbind(B)",     "",                     "Deactivate Unbind(A) dtor",            ""}},
    {"static_reluctant_0_1",   {"ctor(null) Activate",      "",                           "",                      "",                       "",                      "",                     "",                                     "Deactivate dtor"}},
    {"static_greedy_0_1",      {"ctor(null) Activate",      Reactivate("A"),              Reactivate("B"),         "",                       Reactivate("A"),         "",                     Reactivate("null"),                     "Deactivate dtor"}},
    {"dynamic_reluctant_0_1",  {"ctor Bind(null) Activate", "Bind(A)",                    "",                      "",                       "",                      "",                     "Unbind(A)",                            "Deactivate Unbind(null) dtor"}},
    {"dynamic_greedy_0_1",     {"ctor Bind(null) Activate", "Bind(A)",                    "Bind(B) Unbind(A)",     "",                       "Bind(A) Unbind(B)",     "",                     "Unbind(A)",                            "Deactivate Unbind(null) dtor"}},
    {"static_reluctant_0_n",   {"ctor([]) Activate",        "",                           "",                      "",                       "",                      "",                     "",                                     "Deactivate dtor"}},
    {"static_greedy_1_n",      {"",                         "ctor([A]) Activate",         Reactivate("[B,A]"),     Reactivate("[B,A,C]"),    Reactivate("[A,C]"),     Reactivate("[A]"),      "Deactivate dtor",                      ""}},
    // The library binds the first service of an empty dynamic reluctant multiple reference twice.
    {"dynamic_reluctant_0_n",  {"ctor Bind(null) Activate", "Bind(A) Bind(A)",            "Bind(B)",               "Bind(C)",                "Unbind(B)",             "Unbind(C)",            "Unbind(A)",                            "Deactivate Unbind(null) dtor"}},
    {"dynamic_greedy_1_n",     {"",                         "ctor Bind(A) Activate",      "Bind(B)",               "Bind(C)",                "Unbind(B)",             "Unbind(C)",            "Deactivate Unbind(A) dtor",            ""}},
    // The other four kinds, by the same rules.
    {"static_reluctant_1_n",   {"",                         "ctor([A]) Activate",         "",                      "",                       "",                      "",                     "Deactivate dtor",                      ""}},
    {"static_greedy_0_n",      {"ctor([]) Activate",        Reactivate("[A]"),            Reactivate("[B,A]"),     Reactivate("[B,A,C]"),    Reactivate("[A,C]"),     Reactivate("[A]"),      Reactivate("[]"),                       "Deactivate dtor"}},
    {"dynamic_reluctant_1_n",  {"",                         "ctor Bind(A) Activate",      "Bind(B)",               "Bind(C)",                "Unbind(B)",             "Unbind(C)",            "Deactivate Unbind(A) dtor",            ""}},
    {"dynamic_greedy_0_n",     {"ctor Bind(null) Activate", "Bind(A)",                    "Bind(B)",               "Bind(C)",                "Unbind(B)",             "Unbind(C)",            "Unbind(A)",                            "Deactivate Unbind(null) dtor"}},
    // Target "(|(name=A)(name=C))": B never matches.
    {"target_static_greedy_1_n", {"",                       "ctor([A]) Activate",         "",                      Reactivate("[A,C]"),      "",                      Reactivate("[A]"),      "Deactivate dtor",                      ""}},
    // Policy "Static" passes the check but is dynamic; generated without a binder, its rebinds
    // call nothing (and are logged).
    {"case_Static_policy",     {"",                         "ctor Activate",              "",                      "",                       "",                      "",                     "Deactivate dtor",                      ""}},
    // Option "Reluctant" passes the check but is greedy.
    {"case_Reluctant_option",  {"",                         "ctor(A) Activate",           Reactivate("B"),         "",                       Reactivate("A"),         "",                     "Deactivate dtor",                      ""}},
    // Its own service is never bound.
    {"self_reference",         {"ctor Bind(null) Activate", "",                           "",                      "",                       "",                      "",                     "",                                     "Deactivate Unbind(null) dtor"}},
};

std::vector<std::string> const secondProbeSteps{"start", "+A", "+B", "-A", "stop"};

// A better service arrives while the reluctant references are bound to A; then A leaves.
Row const secondProbeRows[] = {
    //                          start                       +A                       +B   -A                     stop
    {"static_reluctant_1_1",   {"",                         "ctor(A) Activate",      "",  Reactivate("B"),       "Deactivate dtor"}},
    {"dynamic_reluctant_1_1",  {"",                         "ctor Bind(A) Activate", "",  "Bind(B) Unbind(A)",   "Deactivate Unbind(B) dtor"}},
    {"dynamic_reluctant_0_1",  {"ctor Bind(null) Activate", "Bind(A)",               "",  "Bind(B) Unbind(A)",   "Deactivate Unbind(B) dtor"}},
};
// clang-format on

class ReferenceKinds : public ::testing::TestWithParam<Row>
{
};

TEST_P(ReferenceKinds, JournalEachStepOfTheProbe)
{
    Host host;
    auto journals = host.Run(probeSteps);
    EXPECT_EQ(journals[GetParam().component], GetParam().journal);
}

INSTANTIATE_TEST_SUITE_P(Probe, ReferenceKinds, ::testing::ValuesIn(probeRows), RowName);

class ReluctantReplacement : public ::testing::TestWithParam<Row>
{
};

TEST_P(ReluctantReplacement, BoundServiceLeavesAfterABetterOneArrived)
{
    Host host;
    auto journals = host.Run(secondProbeSteps);
    EXPECT_EQ(journals[GetParam().component], GetParam().journal);
}

INSTANTIATE_TEST_SUITE_P(SecondProbe, ReluctantReplacement, ::testing::ValuesIn(secondProbeRows),
                         RowName);

std::vector<std::string> const selfDisablingSteps{"start", "+A", "+B", "stop"};

// B arrives: a Bind(B) and an Unbind(A) that disable their own component. The rebind that called
// them makes its last call first (the Unbind(A) after a Bind(B) that disabled), then the
// component is torn down once, unbinding what it has bound then. The library's DisableComponent
// tears down on a thread of its own, later: the step waits for it.
// clang-format off
Row const selfDisablingRows[] = {
    //                      start                       +A         +B                                              stop
    {"disable_at_bind",   {"ctor Bind(null) Activate", "Bind(A)", "Bind(B) Unbind(A) Deactivate Unbind(B) dtor", ""}},
    {"disable_at_unbind", {"ctor Bind(null) Activate", "Bind(A)", "Bind(B) Unbind(A) Deactivate Unbind(B) dtor", ""}},
};
// clang-format on

class SelfDisabling : public ::testing::TestWithParam<Row>
{
};

TEST_P(SelfDisabling, ComponentDisabledByItsOwnRebindIsTornDownOnce)
{
    Host host;
    auto const component = GetParam().component;
    auto journals =
        host.Run(selfDisablingSteps,
                 {{"+B", [&] { EXPECT_TRUE(dsrefs::WaitForEntry(component, "dtor")); }}});
    EXPECT_EQ(journals[component], GetParam().journal);
}

INSTANTIATE_TEST_SUITE_P(OwnRebind, SelfDisabling, ::testing::ValuesIn(selfDisablingRows), RowName);

TEST(ReferenceEvents, ImmediateComponentIsRegisteredBeforeItsConstructorAndModifiedAfterActivate)
{
    Host host;
    auto journals = host.Run({"start", "+A", "-A"});
    EXPECT_EQ(journals["immediate_service"],
              (std::vector<std::string>{"", "REGISTERED ctor(A) Activate MODIFIED",
                                        "UNREGISTERING Deactivate dtor"}));
}

TEST(ReferenceEvents, DelayedComponentBindsAtFirstUseOnly)
{
    Host host;
    auto journals = host.Run({"start", "+A", "get", "+B", "stop"});
    EXPECT_EQ(
        journals["delayed_dynamic_greedy_0_1"],
        (std::vector<std::string>{"REGISTERED", "", "ctor Bind(A) Activate MODIFIED",
                                  "Bind(B) Unbind(A)", "UNREGISTERING Deactivate Unbind(B) dtor"}));
}

// The journal entries that are `entry` or begin with `entry(`.
std::size_t Count(std::string const& journal, std::string const& entry)
{
    std::istringstream words(journal);
    std::size_t n = 0;
    for (std::string word; words >> word;)
    {
        n += word == entry || word.rfind(entry + "(", 0) == 0 ? 1 : 0;
    }
    return n;
}

// Instances alive per component: constructors minus destructors journaled so far.
void CountLive(std::map<std::string, int>& live)
{
    for (auto const& kv : dsrefs::TakeJournal())
    {
        live[kv.first] +=
            static_cast<int>(Count(kv.second, "ctor")) - static_cast<int>(Count(kv.second, "dtor"));
    }
}

TEST(ReferenceEvents, ConcurrentArrivalsAndDeparturesLeaveEveryComponentAsItShouldBe)
{
    Host host;
    host.Step("start");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&host, t]
            {
                for (int i = 0; i < 100; ++i)
                {
                    auto reg = host.context.RegisterService<dsrefs::Dep>(
                        std::make_shared<NamedDep>("T" + std::to_string(t)),
                        ServiceProperties{{Constants::SERVICE_RANKING, (i * 7 + t) % 11 - 5},
                                          {"name", std::string("A")}});
                    reg.Unregister();
                }
            });
    }
    for (auto& thread : threads)
    {
        thread.join();
    }
    // With every service gone, the optional components run alone and the others not at all;
    // one more service activates those.
    std::map<std::string, int> live;
    CountLive(live);
    std::vector<std::string> const mandatory{"static_reluctant_1_1",     "static_greedy_1_n",
                                             "dynamic_reluctant_1_1",    "dynamic_greedy_1_n",
                                             "target_static_greedy_1_n", "immediate_service"};
    std::vector<std::string> const optional{"static_reluctant_0_1", "static_greedy_0_n",
                                            "dynamic_reluctant_0_n", "dynamic_greedy_0_1"};
    for (auto const& name : mandatory)
    {
        EXPECT_EQ(live[name], 0) << name;
    }
    for (auto const& name : optional)
    {
        EXPECT_EQ(live[name], 1) << name;
    }
    host.Step("+A");
    CountLive(live);
    for (auto const& name : mandatory)
    {
        EXPECT_EQ(live[name], 1) << name;
    }
    host.Step("stop");
    CountLive(live);
    for (auto const& kv : live)
    {
        EXPECT_EQ(kv.second, 0) << kv.first;
    }
}

TEST(ReferenceEvents, UnsupportedKindsRejectThatComponentOnly)
{
    velatest::ClogCapture logged;
    {
        Host host(true);
        auto journals = host.Run({"start", "+A"});
        // The other components of the bundle load and run.
        EXPECT_EQ(journals["static_reluctant_0_1"],
                  (std::vector<std::string>{"ctor(null) Activate", ""}));
        EXPECT_EQ(journals["static_reluctant_1_1"],
                  (std::vector<std::string>{"", "ctor(A) Activate"}));
        for (auto const& rejected :
             {"rejected_policy", "rejected_cardinality", "rejected_option", "rejected_target"})
        {
            EXPECT_EQ(journals.count(rejected), 0u) << rejected;
        }
        if (checkOurReports)
        {
            // Reported by the bundle's BUNDLE_STARTED listener, once the others are enabled, and
            // logged while the framework log is on.
            for (std::string const message :
                 {"Invalid value 'lazy'. The valid choices are : [static, dynamic]. Could not load "
                  "the component with index: 22",
                  "0..N is not a valid ReferenceCardinality string Could not load the component "
                  "with index: 23",
                  "Invalid value 'eager'. The valid choices are : [reluctant, greedy]. Could not "
                  "load the component with index: 24",
                  "invalid target filter \"(name=A\""})
            {
                EXPECT_TRUE(host.Reported(message)) << message;
                auto const text = logged.text.str();
                auto const at = text.find(message);
                ASSERT_NE(at, std::string::npos) << message;
                // The log line says whose it is and what kind.
                auto const prefix = text.rfind("DeclarativeServices error: ", at);
                ASSERT_NE(prefix, std::string::npos) << text;
                EXPECT_GT(text.find('\n', prefix), at) << "on the line of the message: " << text;
            }
            // A rebind of a reference the generated code gave no binder.
            host.Step("+B");
            EXPECT_NE(logged.text.str().find("case_Static_policy of bundle dsrefs_bundle: binding "
                                             "reference Dep failed"),
                      std::string::npos)
                << logged.text.str();
        }
    }
}

} // namespace
