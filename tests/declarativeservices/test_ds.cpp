// Declarative Services against a real bundle module: configuration policy, delayed creation,
// Modified vs. recreation, teardown order, failing components, and library loading.
#include "FrameworkReports.h"
#include "TestGreeter.h"

#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/Constants.h"
#include "cppmicroservices/Framework.h"
#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/FrameworkFactory.h"
#include "cppmicroservices/SharedLibraryException.h"
#include "cppmicroservices/cm/ConfigurationAdmin.hpp"
#include "cppmicroservices/cm/ConfigurationListener.hpp"

#include "compendiumsetup/CompendiumBundles.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using namespace cppmicroservices;
using cppmicroservices::service::cm::ConfigurationAdmin;

// The same path installs the bundle and is handed to the dynamic loader, so IsLoaded, Journal and
// Mappings look at the very file the framework was given.
std::string const bundlePath = FWTEST_BUNDLE_PATH;

using dstest::checkOurReports;
using dstest::EventText;

// Asks the loader without changing the answer: RTLD_NOLOAD yields a handle only if the library is
// already in the process, and null otherwise.
bool IsLoaded(std::string const& path)
{
    void* h = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    // A handle obtained with RTLD_NOLOAD still counts as a reference. Unless it is given back, the
    // check itself would keep the library loaded.
    if (h != nullptr)
    {
        dlclose(h);
    }
    return h != nullptr;
}

// Bounds the wait at ten seconds, so a lost delivery fails a test instead of hanging it. ASSERT_EQ
// returns from this helper only; the calling test runs on. The future's get() is not called, so an
// exception stored in it counts as ready and goes unnoticed here.
void Wait(std::shared_future<void> const& f)
{
    ASSERT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// Gives a test a running framework with the compendium bundles and the test bundle started, but
// with no configuration made yet. Tests therefore see configurations arrive after the components
// are known, unless they restart a bundle themselves.
class DsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        framework.Start();
        context = framework.GetBundleContext();
        compendium = compendiumsetup::startCompendium(context);
        // Added before the test bundle is installed and started, so that reports from its start
        // are collected too. The event is reduced to text at once, and Logged searches that text
        // later.
        token = context.AddFrameworkListener(
            [this](FrameworkEvent const& e)
            {
                // An event may arrive on a thread other than the test's, so this lock and the one
                // in Logged guard the same vector.
                std::lock_guard<std::mutex> lock(mutex);
                messages.push_back(EventText(e));
            });
        admin = context.GetService(context.GetServiceReference<ConfigurationAdmin>());
        // A fatal failure in SetUp makes GoogleTest skip the test body but still run TearDown,
        // which therefore has to cope with a null admin and an unopened library.
        ASSERT_TRUE(admin);
        bundle = context.InstallBundles(bundlePath).at(0);
        bundle.Start();
    }

    void TearDown() override
    {
        // The service object is let go before its provider stops, so the fixture does not keep
        // Configuration Admin's object alive through the shutdown.
        admin.reset();
        framework.Stop();
        framework.WaitForStop(std::chrono::seconds(10));
        // Runs after the framework has stopped, so journal entries written during the shutdown are
        // wiped as well. The library can stay in the process after this dlclose, and its journal
        // with it; without the clearing, a later test in the same process would read these
        // entries.
        if (library != nullptr)
        {
            reinterpret_cast<void (*)()>(dlsym(library, "fwtest_clear_journal"))();
            dlclose(library);
        }
    }

    /// The bundle's journal; empty while the framework has not loaded the module.
    std::string Journal()
    {
        // The handle is opened on the first call that finds the module loaded and then kept. That
        // extra reference lets a test read the journal after the bundle or the framework has
        // stopped.
        if (library == nullptr)
        {
            library = dlopen(bundlePath.c_str(), RTLD_LAZY | RTLD_NOLOAD);
            if (library == nullptr)
            {
                return std::string();
            }
        }
        // The characters are copied into a std::string, so the result is a snapshot: entries
        // written later, or a cleared journal, do not change it. Tests call again to see newer
        // entries.
        return reinterpret_cast<char const* (*)()>(dlsym(library, "fwtest_journal"))();
    }

    // Counts occurrences, overlapping ones included, because the search resumes one character
    // after the last hit: "aa" in "aaa" is found at 0 and 1, giving 2. The match is
    // case-sensitive, so "Activate" does not count inside "Deactivate".
    static std::size_t Count(std::string const& text, std::string const& what)
    {
        std::size_t n = 0;
        for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
        {
            ++n;
        }
        return n;
    }

    // True if some framework event received since SetUp contains the text. It does not wait, so
    // the report must have arrived before the call.
    bool Logged(std::string const& part)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto const& m : messages)
        {
            if (m.find(part) != std::string::npos)
            {
                return true;
            }
        }
        return false;
    }

    // Looks at registrations only. No service object is requested, so a delayed component is not
    // constructed by this call, unlike with Get.
    std::vector<ServiceReference<fwtest::Greeter>> Refs(std::string const& filter)
    {
        return context.GetServiceReferences<fwtest::Greeter>(filter);
    }

    // Requests the service of the first match, which is what makes a delayed component come into
    // being. Null has two meanings here: nothing is registered under the filter, or the registered
    // component could not be created. Tests that care check Refs too.
    std::shared_ptr<fwtest::Greeter> Get(std::string const& filter)
    {
        auto refs = Refs(filter);
        return refs.empty() ? nullptr : context.GetService(refs.front());
    }

    /// The Declarative Services or Configuration Admin bundle.
    Bundle Compendium(std::string const& symbolicName)
    {
        for (auto const& b : compendium)
        {
            if (b.GetSymbolicName() == symbolicName)
            {
                return b;
            }
        }
        // ADD_FAILURE is used because the fatal assertions cannot stand in a function that returns
        // a value. The default-constructed Bundle tests false, which a caller can check before
        // using it.
        ADD_FAILURE() << "no bundle " << symbolicName;
        return Bundle();
    }

    // Members are destroyed in reverse order, so the mutex and the messages go before the
    // framework. The listener writes to both through this, which is why TearDown has to wait for
    // the framework to stop.
    Framework framework = FrameworkFactory().NewFramework();
    BundleContext context;
    std::vector<Bundle> compendium;
    ListenerToken token;
    std::shared_ptr<ConfigurationAdmin> admin;
    Bundle bundle;
    // Null until Journal finds the module loaded. Once set, it owns one loader reference, which
    // TearDown returns.
    void* library = nullptr;
    std::mutex mutex;
    std::vector<std::string> messages;
};

TEST_F(DsTest, RequiredConfigurationMustBeUpdatedBeforeRegistration)
{
    // This makes the configuration object but gives it no properties. Without an Update, it does
    // not satisfy a component that requires its configuration.
    admin->GetConfiguration("fwtest.modified");
    EXPECT_TRUE(Refs("(mode=vela)").empty());
    EXPECT_EQ(Refs("(mode=missing)").size(), 1u)
        << "a component without configuration is registered at start";
    // Holds only in a process where no earlier test has used the library, since an opened library
    // stays loaded.
    EXPECT_FALSE(IsLoaded(bundlePath)) << "registration alone loads nothing";
}

TEST_F(DsTest, UpdateRegistersDelayedComponentWithMergedProperties)
{
    // Only k comes from the configuration; the filter below matches on mode, which the manifest
    // supplies. Finding both on one reference shows that the two sources were merged.
    Wait(admin->GetConfiguration("fwtest.modified")->Update(AnyMap{{"k", std::string("v1")}}));
    auto refs = Refs("(mode=vela)");
    ASSERT_EQ(refs.size(), 1u);
    auto const& ref = refs[0];
    EXPECT_EQ(any_cast<std::string>(ref.GetProperty("k")), "v1");
    EXPECT_EQ(any_cast<std::string>(ref.GetProperty("component.name")),
              "fwtest::ModifiedComponent");
    EXPECT_EQ(ref.GetProperty("component.id").Type(), typeid(unsigned long));
    EXPECT_EQ(any_cast<std::string>(ref.GetProperty(Constants::SERVICE_SCOPE)), "singleton");
    // The configuration's pid is not passed on as a service property.
    EXPECT_TRUE(ref.GetProperty("service.pid").Empty());
    EXPECT_FALSE(IsLoaded(bundlePath)) << "not constructed before first use";

    // The first request constructs the component; the second, below, must return the same pointer.
    // The whole journal is then compared, not searched, so a second construction or a stray
    // Modified call would fail the test.
    auto service = context.GetService(ref);
    ASSERT_TRUE(service);
    EXPECT_EQ(service->Greet(), "modified");
    EXPECT_EQ(context.GetService(ref), service);
    EXPECT_EQ(Journal(),
              "Modified:NewInstance|"
              "Modified:ctor props=4 type=unordered mode=vela atModeThrows=1 cm=1 bundleContext=1|"
              "Modified:Activate ctx=1|");
}

TEST_F(DsTest, SecondUpdateCallsModifiedOnTheSameInstance)
{
    auto config = admin->GetConfiguration("fwtest.modified");
    Wait(config->Update(AnyMap{{"k", std::string("v1")}}));
    // The instance has to exist before the second update. With a component that was never
    // requested there would be no object on which Modified could be called.
    auto service = Get("(mode=vela)");
    ASSERT_TRUE(service);
    Wait(config->Update(AnyMap{{"k", std::string("v2")}, {"mode", std::string("other")}}));
    auto journal = Journal();
    EXPECT_EQ(Count(journal, "Modified:NewInstance"), 1u) << journal;
    // The count remains 4 although this update carries one key more than the first: mode replaces
    // the manifest's value and adds no entry.
    EXPECT_NE(journal.find("Modified:Modified props=4 type=unordered mode=other"),
              std::string::npos)
        << journal;
    EXPECT_EQ(Count(journal, "Deactivate"), 0u) << journal;
    EXPECT_TRUE(Refs("(mode=vela)").empty()) << "the configuration overrides the manifest value";
    auto refs = Refs("(mode=other)");
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_EQ(any_cast<std::string>(refs[0].GetProperty("k")), "v2");
    EXPECT_EQ(context.GetService(refs[0]), service);
}

TEST_F(DsTest, ComponentWithoutModifiedIsRecreated)
{
    auto config = admin->GetConfiguration("fwtest.plain");
    Wait(config->Update(AnyMap{{"k", 1}}));
    auto first = Get("(mode=plain)");
    ASSERT_TRUE(first);
    // This component is torn down on a changed configuration. The journal is read before the next
    // Get, so it ends with the old instance's teardown and has no second NewInstance yet.
    Wait(config->Update(AnyMap{{"k", 2}}));
    auto journal = Journal();
    EXPECT_NE(journal.find("Plain:Activate|Plain:Deactivate|Plain:DeleteInstance|"),
              std::string::npos)
        << journal;
    // DeleteInstance ends the runtime's hold on the object, not its life. The pointer in first
    // keeps it usable, so its destructor is recorded only after first.reset() below.
    EXPECT_EQ(Count(journal, "Plain:dtor"), 0u) << "the consumer still holds the old object";
    auto second = Get("(mode=plain)");
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(Count(Journal(), "Plain:NewInstance"), 2u);
    EXPECT_EQ(first->Greet(), "plain");
    first.reset();
    EXPECT_EQ(Count(Journal(), "Plain:dtor"), 1u);
}

TEST_F(DsTest, RemoveTearsDownInOrder)
{
    auto config = admin->GetConfiguration("fwtest.modified");
    Wait(config->Update(AnyMap{{"k", std::string("v1")}}));
    auto service = Get("(mode=vela)");
    ASSERT_TRUE(service);
    Wait(config->Remove());
    EXPECT_TRUE(Refs("(mode=vela)").empty());
    // The destructor can run only when the last owner lets go. The journal is read after this
    // reset; read earlier, it would have no dtor entry.
    service.reset();
    auto journal = Journal();
    auto deactivate = journal.find("Modified:Deactivate ctx=1");
    auto deleteInstance = journal.find("Modified:DeleteInstance");
    auto dtor = journal.find("Modified:dtor");
    // These checks must precede the comparisons. npos is the largest value of its type, so an
    // absent entry on the right-hand side would satisfy EXPECT_LT.
    ASSERT_NE(deactivate, std::string::npos) << journal;
    ASSERT_NE(deleteInstance, std::string::npos) << journal;
    ASSERT_NE(dtor, std::string::npos) << journal;
    EXPECT_LT(deactivate, deleteInstance);
    EXPECT_LT(deleteInstance, dtor);
}

// Holds Configuration Admin's worker in the event of one pid until released.
class HoldingListener final : public service::cm::ConfigurationListener
{
public:
    explicit HoldingListener(std::string p) : pid(std::move(p)) {}

    void configurationEvent(service::cm::ConfigurationEvent const& event) override
    {
        if (event.getPid() == pid)
        {
            // The wait is bounded, so a test that ends early delays the worker for ten seconds at
            // most and cannot block it for good.
            release.wait_for(std::chrono::seconds(10));
        }
    }

    std::string const pid;
    // Must be declared before release, which is initialized from it; members are initialized in
    // declaration order.
    std::promise<void> released;
    std::shared_future<void> release = released.get_future().share();
};

TEST_F(DsTest, UpdateRemovedBeforeItIsDeliveredLeavesNoConfigurationBehind)
{
    // The update of "dstest.hold" parks the worker in the listener. Update and Remove of
    // "fwtest.modified" then queue up behind it, so when the worker gets to that update, the
    // configuration is already removed.
    auto holding = std::make_shared<HoldingListener>("dstest.hold");
    auto reg = context.RegisterService<service::cm::ConfigurationListener>(holding);
    // The worker delivers in order: the update below reaches the runtime after its removal.
    auto held = admin->GetConfiguration(holding->pid)->Update(AnyMap{{"k", 1}});
    auto config = admin->GetConfiguration("fwtest.modified");
    config->Update(AnyMap{{"k", std::string("v1")}});
    auto removed = config->Remove();
    // The worker must be let go before the waits below. Otherwise held would become ready only
    // after the listener's own ten seconds had run out, which is as long as Wait allows.
    holding->released.set_value();
    Wait(held);
    Wait(removed);
    reg.Unregister();
    EXPECT_EQ(config->GetInstanceCount(), 1u) << "no other configuration was made for the pid";
    for (auto const& c : admin->ListConfigurations())
    {
        EXPECT_NE(c->GetPid(), "fwtest.modified");
    }
    EXPECT_TRUE(Refs("(mode=vela)").empty());
}

TEST_F(DsTest, FailingConstructionOrActivationDropsTheInstance)
{
    // The two expected sequences differ at the end. A constructor that throws leaves no finished
    // object, so no dtor entry follows DeleteInstance; when Activate throws, the object is
    // complete and is destroyed.
    struct Case
    {
        std::string flag;
        std::string expected;
    } const cases[] = {
        {"failConstruct", "Throwing:NewInstance|Throwing:ctor|Throwing:DeleteInstance|"},
        {"failActivate", "Throwing:NewInstance|Throwing:ctor|Throwing:Activate|Throwing:"
                         "DeleteInstance|Throwing:dtor|"},
    };
    auto config = admin->GetConfiguration("fwtest.throwing");
    for (auto const& c : cases)
    {
        Wait(config->Update(AnyMap{{c.flag, true}}));
        EXPECT_FALSE(Get("(mode=throwing)")) << c.flag;
        // Besides reading the entries, this call opens the library handle that the clearing at the
        // end of the loop body needs.
        auto journal = Journal();
        EXPECT_NE(journal.find(c.expected), std::string::npos) << c.flag << ": " << journal;
        EXPECT_EQ(Count(journal, "Deactivate"), 0u) << c.flag;
        EXPECT_EQ(Refs("(mode=throwing)").size(), 1u) << "the service stays registered";
        // Starts the next case with an empty journal, so its search and its count cannot be met by
        // entries of the case before.
        reinterpret_cast<void (*)()>(dlsym(library, "fwtest_clear_journal"))();
    }
    // The wording of reports is checked only where checkOurReports is set; the behaviour is
    // checked in either case.
    if (checkOurReports)
    {
        EXPECT_TRUE(Logged("activation failed"));
    }
    // Update replaces the properties as a whole, so the empty map takes away the flag set by the
    // last case and the component can be created.
    Wait(config->Update(AnyMap{}));
    auto service = Get("(mode=throwing)");
    ASSERT_TRUE(service) << "the next use tries again";
    EXPECT_EQ(service->Greet(), "throwing");
}

TEST_F(DsTest, MissingEntryPointsAreAClearError)
{
    EXPECT_FALSE(Get("(mode=missing)"));
    if (checkOurReports)
    {
        EXPECT_TRUE(
            Logged("Unable to find entry-point functions in bundle " + bundlePath + ". Error: "));
    }
    EXPECT_TRUE(IsLoaded(bundlePath)) << "a library once opened stays loaded for the process";
}

TEST_F(DsTest, AReferencesArrayOfNullsRefusesThatComponentAlone)
{
    // Read from the bundle file's JSON, where the nulls leave an empty array.
    auto b = context.InstallBundles(std::string(FWTEST_VARIANTS_DIR) + "/null_references.so").at(0);
    b.Start();
    // The intact component in the same bundle must still be registered: a refused description does
    // not take the others with it.
    EXPECT_EQ(Refs("(mode=kept)").size(), 1u);
    EXPECT_TRUE(Refs("(mode=null_references)").empty());
    if (checkOurReports)
    {
        EXPECT_TRUE(Logged("Value for the name 'references' cannot be empty. Could not load the "
                           "component with index: 1"));
    }
}

// A component description with an array that must hold something, as a manifest gives it.
struct EmptyArray
{
    // Also becomes the suffix of the test's name, so it may hold only letters, digits and
    // underscores.
    char const* name;
    // Laid over a valid component description, replacing whole top-level entries.
    AnyMap keys;
    // Whether the component is expected to be registered in spite of the empty array.
    bool kept;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of its
// type. Failures then show the case's name instead of raw bytes.
void PrintTo(EmptyArray const& c, std::ostream* out)
{
    *out << c.name;
}

class DsEmptyArrayTest : public DsTest, public ::testing::WithParamInterface<EmptyArray>
{
};

TEST_P(DsEmptyArrayTest, RefusesTheComponentUnlessTheArrayIsIgnored)
{
    AnyMap component{
        {"implementation-class", std::string("fwtest::Case")},
        {"properties", AnyMap{{"mode", std::string("case")}}},
        {"service", AnyMap{{"interfaces", std::vector<Any>{std::string("fwtest::Greeter")}}}}};
    // The assignment replaces an entry and does not merge into it. For the "interfaces" case, the
    // whole service map gives way to one whose interfaces array is empty.
    for (auto const& key : GetParam().keys)
    {
        component[key.first] = key.second;
    }
    AnyMap kept{
        {"implementation-class", std::string("fwtest::Kept")},
        {"properties", AnyMap{{"mode", std::string("kept")}}},
        {"service", AnyMap{{"interfaces", std::vector<Any>{std::string("fwtest::Greeter")}}}}};
    // The sound component comes first and the case second, so the checks below show whether
    // refusing one leaves the other registered. Only references are looked up, so neither
    // implementation class is constructed.
    AnyMap manifest{
        {"bundle.symbolic_name", std::string("empty_array")},
        {"scr", AnyMap{{"version", 1}, {"components", std::vector<Any>{kept, component}}}}};
    // The manifest is handed over at installation under the bundle's symbolic name, which lets one
    // library file serve all the cases.
    auto b = context
                 .InstallBundles(std::string(FWTEST_VARIANTS_DIR) + "/copy_of_bundle.so",
                                 AnyMap{{"empty_array", manifest}})
                 .at(0);
    b.Start();
    EXPECT_EQ(Refs("(mode=kept)").size(), 1u);
    EXPECT_EQ(Refs("(mode=case)").size(), GetParam().kept ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Manifests, DsEmptyArrayTest,
    ::testing::Values(EmptyArray{"references", AnyMap{{"references", std::vector<Any>{}}}, false},
                      EmptyArray{"interfaces",
                                 AnyMap{{"service", AnyMap{{"interfaces", std::vector<Any>{}}}}},
                                 false},
                      EmptyArray{"configuration_pid",
                                 AnyMap{{"configuration-policy", std::string("optional")},
                                        {"configuration-pid", std::vector<Any>{}}},
                                 false},
                      // Without a policy the pids count for nothing, as they are ignored.
                      EmptyArray{"configuration_pid_without_policy",
                                 AnyMap{{"configuration-pid", std::vector<Any>{}}}, true}),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(DsTest, CaseVariantOfAManifestKeyKeepsTheComponentAway)
{
    // "Mode" differs from the manifest's "mode" only in case. An update with an unrelated key such
    // as k does register this component, so its absence here comes from the clash. The lookup uses
    // component.name, as mode is the disputed property.
    Wait(admin->GetConfiguration("fwtest.plain")->Update(AnyMap{{"Mode", std::string("x")}}));
    EXPECT_TRUE(
        context.GetServiceReferences<fwtest::Greeter>("(component.name=fwtest::PlainComponent)")
            .empty());
}

TEST_F(DsTest, BundleStopTearsDownAndRestartRegistersAgain)
{
    Wait(admin->GetConfiguration("fwtest.modified")->Update(AnyMap{{"k", 1}}));
    // The pointer is a temporary, so the component has been created but the test holds no share in
    // it when the bundle stops.
    ASSERT_TRUE(Get("(mode=vela)"));
    bundle.Stop();
    EXPECT_TRUE(Refs("(mode=vela)").empty());
    auto journal = Journal();
    EXPECT_LT(journal.find("Modified:Deactivate"), journal.find("Modified:DeleteInstance"))
        << journal;
    // No update follows the restart; the registration has to come from the configuration made
    // before the stop.
    bundle.Start();
    EXPECT_EQ(Refs("(mode=vela)").size(), 1u) << "configurations that exist are found at start";
}

TEST_F(DsTest, FrameworkStopTearsDownActiveComponents)
{
    Wait(admin->GetConfiguration("fwtest.modified")->Update(AnyMap{{"k", 1}}));
    ASSERT_TRUE(Get("(mode=vela)"));
    // Called for its side effect: it opens the library handle while the module is loaded, so the
    // journal can be read once the framework is gone.
    Journal();
    admin.reset();
    framework.Stop();
    // The event's type tells a completed stop from a wait that ran out of time.
    EXPECT_EQ(framework.WaitForStop(std::chrono::seconds(10)).GetType(),
              FrameworkEvent::FRAMEWORK_STOPPED);
    auto journal = Journal();
    // The three entries are searched as one string, so they must be adjacent and in this order.
    // The destructor entry can appear because the test kept no pointer to the service.
    EXPECT_NE(journal.find("Modified:Deactivate ctx=1|Modified:DeleteInstance|Modified:dtor|"),
              std::string::npos)
        << journal;
}

TEST_F(DsTest, TheBundlesAreInstalledStartedAndStoppedAsBundles)
{
    struct Case
    {
        std::string symbolicName;
        // Exact versions are compared, so this table has to change together with the versions of
        // the bundles.
        std::string version;
    } const cases[] = {{"declarative_services", "1.5.19"}, {"configuration_admin", "1.3.15"}};
    for (auto const& c : cases)
    {
        auto b = Compendium(c.symbolicName);
        ASSERT_TRUE(b) << c.symbolicName;
        EXPECT_EQ(b.GetState(), Bundle::STATE_ACTIVE) << c.symbolicName;
        EXPECT_EQ(b.GetVersion().ToString(), c.version) << c.symbolicName;
        EXPECT_FALSE(b.GetRegisteredServices().empty()) << c.symbolicName;
    }
    auto ds = Compendium("declarative_services");
    ds.Stop();
    EXPECT_EQ(ds.GetState(), Bundle::STATE_RESOLVED);
    // The fixture registers no configuration listener of its own, so none may be left after the
    // stop, and exactly one must be back after the start.
    EXPECT_TRUE(context.GetServiceReferences<service::cm::ConfigurationListener>().empty())
        << "the runtime's configuration listener goes with its bundle";
    ds.Start();
    EXPECT_EQ(context.GetServiceReferences<service::cm::ConfigurationListener>().size(), 1u);
}

TEST_F(DsTest, ComponentsOfABundleStartedBeforeDeclarativeServicesComeWithItsStart)
{
    auto ds = Compendium("declarative_services");
    // The order sets up the case: with Declarative Services stopped, the test bundle is restarted
    // and configured while Configuration Admin still runs. When the runtime starts, it has to find
    // both the active bundle and the stored configuration by itself.
    ds.Stop();
    EXPECT_TRUE(Refs("(mode=missing)").empty());
    bundle.Stop();
    bundle.Start();
    Wait(admin->GetConfiguration("fwtest.modified")->Update(AnyMap{{"k", 1}}));
    EXPECT_TRUE(Refs("(mode=vela)").empty()) << "nobody runs the components yet";
    ds.Start();
    EXPECT_EQ(Refs("(mode=missing)").size(), 1u);
    ASSERT_EQ(Refs("(mode=vela)").size(), 1u) << "the existing configuration is found at start";
    EXPECT_TRUE(Get("(mode=vela)"));
}

// The component's own bundle, or Declarative Services itself (Configuration Admin, which its
// mandatory reference and its configuration come from, is a departure).
struct StoppedBundle
{
    std::string symbolicName;
};

void PrintTo(StoppedBundle const& stopped, std::ostream* out)
{
    *out << stopped.symbolicName;
}

class DsStopTest : public DsTest, public ::testing::WithParamInterface<StoppedBundle>
{
};

TEST_P(DsStopTest, StoppingABundleTearsDownActiveComponentsAndItsStartBringsThemBack)
{
    Wait(admin->GetConfiguration("fwtest.modified")->Update(AnyMap{{"k", 1}}));
    ASSERT_TRUE(Get("(mode=vela)"));
    // Proves that the component is active before the stop, and opens the library handle so that
    // the journal can be read afterwards.
    ASSERT_NE(Journal().find("Modified:Activate"), std::string::npos);
    // The test bundle is not among the compendium bundles, so Compendium would report a failure
    // for it; the fixture's own handle is taken instead.
    Bundle stopped =
        GetParam().symbolicName == "fwtest_bundle" ? bundle : Compendium(GetParam().symbolicName);
    admin.reset();
    stopped.Stop();
    EXPECT_TRUE(Refs("(mode=vela)").empty());
    auto journal = Journal();
    EXPECT_NE(journal.find("Modified:Deactivate ctx=1|Modified:DeleteInstance|Modified:dtor|"),
              std::string::npos)
        << journal;

    // The configuration was never removed, so no second Update is needed; only the registration is
    // checked, not a new instance.
    stopped.Start();
    EXPECT_EQ(Refs("(mode=vela)").size(), 1u) << "the configuration is found at the start";
}

INSTANTIATE_TEST_SUITE_P(Bundles, DsStopTest,
                         ::testing::Values(StoppedBundle{"fwtest_bundle"},
                                           StoppedBundle{"declarative_services"}),
                         [](auto const& info) { return info.param.symbolicName; });

TEST(DsLibrary, NotASharedObjectIsAClearError)
{
    auto framework = FrameworkFactory().NewFramework();
    framework.Start();
    auto ctx = framework.GetBundleContext();
    compendiumsetup::startCompendium(ctx);
    std::vector<FrameworkEvent> events;
    auto token = ctx.AddFrameworkListener([&](FrameworkEvent const& e) { events.push_back(e); });
    std::string const path = std::string(FWTEST_VARIANTS_DIR) + "/not_elf.so";
    auto b = ctx.InstallBundles(path).at(0);
    b.Start();
    // Registration needs only the manifest, so the service appears although the file cannot be
    // loaded. The failure shows at the first request.
    auto refs = ctx.GetServiceReferences<fwtest::Greeter>("(mode=missing)");
    ASSERT_EQ(refs.size(), 1u);
    std::shared_ptr<fwtest::Greeter> service;
    // Both outcomes are accepted, a null service or an exception, as long as no service comes back
    // and the failure is reported to the listener.
    try
    {
        service = ctx.GetService(refs[0]);
    }
    catch (SharedLibraryException const&)
    {
        // The library's framework hands the failure to the caller as well.
    }
    EXPECT_FALSE(service);
    // The failure reaches the framework's listeners: the bundle, the file and the loader's reason.
    std::string const loaderSays = "Error loading " + path + ". " + path + ": invalid ELF header";
    bool reported = false;
    for (auto const& e : events)
    {
        if (e.GetType() != FrameworkEvent::FRAMEWORK_ERROR || !e.GetThrowable())
        {
            continue;
        }
        try
        {
            // An exception_ptr cannot be inspected directly, so it is thrown again here to get at
            // its type and contents. Other exceptions are swallowed, as they are not the report
            // being looked for.
            std::rethrow_exception(e.GetThrowable());
        }
        catch (SharedLibraryException const& failure)
        {
            // rfind with position 0 can match only at the start, so this is a prefix test and
            // further text may follow. The or keeps an earlier match when later events do not fit.
            reported = reported || (failure.GetBundle() == b &&
                                    std::string(failure.what()).rfind(loaderSays, 0) == 0);
        }
        catch (...)
        {
        }
    }
    EXPECT_TRUE(reported);
    EXPECT_EQ(ctx.GetServiceReferences<fwtest::Greeter>("(mode=missing)").size(), 1u)
        << "the service stays registered";
    ctx.RemoveListener(std::move(token));
    framework.Stop();
    framework.WaitForStop(std::chrono::seconds(10));
}

// How many mappings of `path` the process has.
std::size_t Mappings(std::string const& path)
{
    // Linux lists one mapping per line here, with the file's path at the end, so the lines are
    // compared by their tails. The length check comes first because the subtraction would wrap
    // around for a line shorter than the path.
    std::ifstream maps("/proc/self/maps");
    std::size_t count = 0;
    for (std::string line; std::getline(maps, line);)
    {
        count += line.size() >= path.size() &&
                 line.compare(line.size() - path.size(), path.size(), path) == 0;
    }
    return count;
}

TEST(DsLibrary, InstallUninstallCyclesLoadTheLibraryOnce)
{
    auto framework = FrameworkFactory().NewFramework();
    framework.Start();
    auto ctx = framework.GetBundleContext();
    compendiumsetup::startCompendium(ctx);
    auto admin = ctx.GetService(ctx.GetServiceReference<ConfigurationAdmin>());
    // Made once, outside the loop: the configuration belongs to Configuration Admin and outlasts
    // the uninstalled bundle, so the component is registered at the start in every cycle.
    Wait(admin->GetConfiguration("fwtest.plain")->Update(AnyMap{{"k", 1}}));
    std::size_t mappings = 0;
    for (int i = 0; i < 1000; ++i)
    {
        auto b = ctx.InstallBundles(bundlePath).at(0);
        b.Start();
        auto refs = ctx.GetServiceReferences<fwtest::Greeter>("(mode=plain)");
        ASSERT_EQ(refs.size(), 1u) << "cycle " << i;
        auto service = ctx.GetService(refs[0]);
        ASSERT_TRUE(service) << "cycle " << i;
        EXPECT_EQ(service->Greet(), "plain");
        // Released before the uninstall, so the test itself holds no object whose code lives in
        // the library.
        service.reset();
        b.Uninstall();
        // Opened once for the process, as the library does: a bundle installed again from the
        // same file finds it loaded, and nothing is mapped twice.
        ASSERT_TRUE(IsLoaded(bundlePath)) << "cycle " << i;
        // One library usually takes several mappings, so the expected number is measured in the
        // first cycle instead of being assumed. A second copy loaded in a later cycle would raise
        // the count above it.
        if (i == 0)
        {
            mappings = Mappings(bundlePath);
        }
        ASSERT_EQ(Mappings(bundlePath), mappings) << "cycle " << i;
    }
    admin.reset();
    framework.Stop();
    framework.WaitForStop(std::chrono::seconds(10));
}

} // namespace
