// The hooks: services the framework calls to narrow lookups, to keep events from listeners and
// to tell of service listeners. Three bundles take part besides the system bundle: the hook's
// ("fwtest_bundle") and "alpha" and "beta" of two_bundles.so.
#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/BundleEvent.h"
#include "cppmicroservices/BundleEventHook.h"
#include "cppmicroservices/BundleFindHook.h"
#include "cppmicroservices/Constants.h"
#include "cppmicroservices/Framework.h"
#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/FrameworkFactory.h"
#include "cppmicroservices/ServiceEvent.h"
#include "cppmicroservices/ServiceEventListenerHook.h"
#include "cppmicroservices/ServiceFindHook.h"
#include "cppmicroservices/ServiceListenerHook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace hooktest
{
struct Hidden
{
    virtual ~Hidden() = default;
};
struct Shown
{
    virtual ~Shown() = default;
};
struct Both : Hidden, Shown
{
};
} // namespace hooktest

namespace
{
using namespace cppmicroservices;
using hooktest::Hidden;
using hooktest::Shown;

std::string NameOf(BundleContext const& context)
{
    return context ? context.GetBundle().GetSymbolicName() : std::string("<invalid>");
}

std::string ServiceId(ServiceRegistrationBase const& registration)
{
    return registration.GetReference().GetProperty(Constants::SERVICE_ID).ToString();
}

class HookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        framework.Start();
        system = framework.GetBundleContext();
        warningsToken = system.AddFrameworkListener(
            [this](FrameworkEvent const& e)
            {
                if (e.GetType() == FrameworkEvent::FRAMEWORK_WARNING)
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    warnings.push_back(e.GetMessage() + (e.GetThrowable() ? " (thrown)" : ""));
                }
            });
        hookBundle = system.InstallBundles(FWTEST_BUNDLE_PATH).at(0);
        hookBundle.Start();
        hookContext = hookBundle.GetBundleContext();
        auto two = system.InstallBundles(std::string(FWTEST_VARIANTS_DIR) + "/two_bundles.so");
        for (auto& b : two)
        {
            b.Start();
        }
        alpha = two.at(0);
        beta = two.at(1);
        ASSERT_EQ(alpha.GetSymbolicName(), "alpha");
        ASSERT_EQ(beta.GetSymbolicName(), "beta");
    }
    void TearDown() override
    {
        framework.Stop();
        framework.WaitForStop(std::chrono::seconds(10));
    }

    BundleContext ContextOf(std::string const& name)
    {
        return name == "system_bundle" ? system
               : name == "alpha"       ? alpha.GetBundleContext()
               : name == "beta"        ? beta.GetBundleContext()
                                       : hookContext;
    }

    std::vector<std::string> Warnings()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return warnings;
    }

    Framework framework = FrameworkFactory().NewFramework();
    BundleContext system;
    BundleContext hookContext;
    Bundle hookBundle;
    Bundle alpha;
    Bundle beta;
    ListenerToken warningsToken;
    std::mutex mutex;
    std::vector<std::string> warnings;
};

// ---- ServiceFindHook --------------------------------------------------------------------------

// Hides every service of Hidden and notes each call.
struct HidingFindHook : ServiceFindHook
{
    void Find(BundleContext const& context, std::string const& name, std::string const& filter,
              ShrinkableVector<ServiceReferenceBase>& references) override
    {
        calls.push_back(NameOf(context) + " [" + name + "] [" + filter + "]");
        if (fail)
        {
            throw std::runtime_error("find hook fails");
        }
        for (auto it = references.begin(); it != references.end();)
        {
            it = it->IsConvertibleTo(us_service_interface_iid<Hidden>()) ? references.erase(it)
                                                                         : it + 1;
        }
    }
    std::vector<std::string> calls;
    bool fail = false;
};

struct FindCase
{
    char const* name;
    std::string finder;
    // The lookup: how many references it finds, and the call it makes of the hook.
    std::function<std::size_t(BundleContext&)> lookup;
    std::string call;
    std::size_t found;
};

void PrintTo(FindCase const& c, std::ostream* os)
{
    *os << c.name;
}

class ServiceFindHookTest : public HookTest, public ::testing::WithParamInterface<FindCase>
{
};

std::string const hiddenId = us_service_interface_iid<Hidden>();

INSTANTIATE_TEST_SUITE_P(
    Lookups, ServiceFindHookTest,
    ::testing::Values(
        FindCase{"references_of_an_interface", "alpha",
                 [](BundleContext& c) { return c.GetServiceReferences<Hidden>().size(); },
                 "alpha [" + hiddenId + "] []", 0},
        FindCase{"references_with_a_filter", "alpha",
                 [](BundleContext& c)
                 { return c.GetServiceReferences(hiddenId, "(service.id>=0)").size(); },
                 "alpha [" + hiddenId + "] [(service.id>=0)]", 0},
        FindCase{"the_best_reference", "alpha",
                 [](BundleContext& c)
                 { return std::size_t(c.GetServiceReference<Hidden>() ? 1 : 0); },
                 "alpha [" + hiddenId + "] []", 0},
        // Of every service, the hook itself stays and the hidden one goes.
        FindCase{"every_service", "alpha",
                 [](BundleContext& c) { return c.GetServiceReferences("").size(); }, "alpha [] []",
                 1},
        FindCase{"the_system_bundle_is_not_exempt", "system_bundle",
                 [](BundleContext& c) { return c.GetServiceReferences<Hidden>().size(); },
                 "system_bundle [" + hiddenId + "] []", 0},
        FindCase{"nor_is_the_hooks_own_bundle", "fwtest_bundle",
                 [](BundleContext& c) { return c.GetServiceReferences<Hidden>().size(); },
                 "fwtest_bundle [" + hiddenId + "] []", 0}),
    [](auto const& info) { return std::string(info.param.name); });

TEST_P(ServiceFindHookTest, NarrowsWhatTheFinderGets)
{
    FindCase const& c = GetParam();
    auto const service = std::make_shared<hooktest::Both>();
    beta.GetBundleContext().RegisterService<Hidden>(service);
    auto hook = std::make_shared<HidingFindHook>();
    hookContext.RegisterService<ServiceFindHook>(hook);
    BundleContext finder = ContextOf(c.finder);
    EXPECT_EQ(c.lookup(finder), c.found);
    EXPECT_EQ(hook->calls, std::vector<std::string>{c.call});
}

TEST_F(HookTest, TheBestReferenceIsTheBestOfWhatFindHooksLeave)
{
    struct DropBest : ServiceFindHook
    {
        void Find(BundleContext const&, std::string const&, std::string const&,
                  ShrinkableVector<ServiceReferenceBase>& references) override
        {
            seen = references.size();
            references.erase(references.begin());
        }
        std::size_t seen = 0;
    };
    auto ctx = beta.GetBundleContext();
    ctx.RegisterService<Shown>(std::make_shared<hooktest::Both>(), {{"service.ranking", 5}});
    ctx.RegisterService<Shown>(std::make_shared<hooktest::Both>(), {{"service.ranking", 1}});
    auto hook = std::make_shared<DropBest>();
    hookContext.RegisterService<ServiceFindHook>(hook);
    auto const best = alpha.GetBundleContext().GetServiceReference<Shown>();
    EXPECT_EQ(hook->seen, 2u);
    ASSERT_TRUE(best);
    EXPECT_EQ(best.GetProperty("service.ranking").ToString(), "1");
}

TEST_F(HookTest, AFindHookOfTheSystemBundleIsCalledAndAnUnregisteredOneNoMore)
{
    beta.GetBundleContext().RegisterService<Hidden>(std::make_shared<hooktest::Both>());
    auto hook = std::make_shared<HidingFindHook>();
    auto registration = system.RegisterService<ServiceFindHook>(hook);
    auto ctx = alpha.GetBundleContext();
    EXPECT_TRUE(ctx.GetServiceReferences<Hidden>().empty());
    registration.Unregister();
    EXPECT_EQ(ctx.GetServiceReferences<Hidden>().size(), 1u);
    EXPECT_EQ(hook->calls.size(), 1u);
}

TEST_F(HookTest, AFailingFindHookIsAWarningAndNarrowsNothing)
{
    beta.GetBundleContext().RegisterService<Hidden>(std::make_shared<hooktest::Both>());
    auto hook = std::make_shared<HidingFindHook>();
    hook->fail = true;
    auto registration = hookContext.RegisterService<ServiceFindHook>(hook);
    EXPECT_EQ(alpha.GetBundleContext().GetServiceReferences<Hidden>().size(), 1u);
    EXPECT_EQ(Warnings(), std::vector<std::string>{"Failed to call find hook # " +
                                                   ServiceId(registration) + " (thrown)"});
}

// ---- BundleFindHook ---------------------------------------------------------------------------

// Hides beta and notes who asked.
struct HidingBundleFindHook : BundleFindHook
{
    void Find(BundleContext const& context, ShrinkableVector<Bundle>& bundles) override
    {
        callers.push_back(NameOf(context));
        if (fail)
        {
            throw std::runtime_error("bundle find hook fails");
        }
        for (auto it = bundles.begin(); it != bundles.end();)
        {
            it = it->GetSymbolicName() == "beta" ? bundles.erase(it) : it + 1;
        }
    }
    std::vector<std::string> callers;
    bool fail = false;
};

struct BundleFindCase
{
    char const* name;
    std::string finder;
    // Whether the finder sees beta.
    std::function<bool(BundleContext&, Bundle const& beta)> seesBeta;
    bool sees;
    std::vector<std::string> callers;
};

void PrintTo(BundleFindCase const& c, std::ostream* os)
{
    *os << c.name;
}

class BundleFindHookTest : public HookTest, public ::testing::WithParamInterface<BundleFindCase>
{
};

bool Lists(std::vector<Bundle> const& bundles, Bundle const& bundle)
{
    return std::find(bundles.begin(), bundles.end(), bundle) != bundles.end();
}

INSTANTIATE_TEST_SUITE_P(
    Lookups, BundleFindHookTest,
    ::testing::Values(
        BundleFindCase{"every_bundle",
                       "alpha",
                       [](BundleContext& c, Bundle const& b) { return Lists(c.GetBundles(), b); },
                       false,
                       {"alpha"}},
        BundleFindCase{"one_by_id",
                       "alpha",
                       [](BundleContext& c, Bundle const& b)
                       { return static_cast<bool>(c.GetBundle(b.GetBundleId())); },
                       false,
                       {"alpha"}},
        BundleFindCase{"the_hooks_own_bundle_is_not_exempt",
                       "fwtest_bundle",
                       [](BundleContext& c, Bundle const& b) { return Lists(c.GetBundles(), b); },
                       false,
                       {"fwtest_bundle"}},
        BundleFindCase{"the_system_bundle_sees_every_bundle",
                       "system_bundle",
                       [](BundleContext& c, Bundle const& b) { return Lists(c.GetBundles(), b); },
                       true,
                       {}},
        BundleFindCase{"the_system_bundle_finds_one_by_id",
                       "system_bundle",
                       [](BundleContext& c, Bundle const& b)
                       { return static_cast<bool>(c.GetBundle(b.GetBundleId())); },
                       true,
                       {}},
        // As with the library, each bundle there is offered alone, with its own context.
        BundleFindCase{"installing_an_installed_location",
                       "fwtest_bundle",
                       [](BundleContext& c, Bundle const& b)
                       { return Lists(c.InstallBundles(b.GetLocation()), b); },
                       false,
                       {"alpha", "beta"}},
        BundleFindCase{"the_system_bundle_installing_it",
                       "system_bundle",
                       [](BundleContext& c, Bundle const& b)
                       { return Lists(c.InstallBundles(b.GetLocation()), b); },
                       true,
                       {}},
        BundleFindCase{"a_lookup_by_location_is_not_narrowed",
                       "alpha",
                       [](BundleContext& c, Bundle const& b)
                       { return Lists(c.GetBundles(b.GetLocation()), b); },
                       true,
                       {}}),
    [](auto const& info) { return std::string(info.param.name); });

TEST_P(BundleFindHookTest, NarrowsWhatTheFinderGets)
{
    BundleFindCase const& c = GetParam();
    auto hook = std::make_shared<HidingBundleFindHook>();
    hookContext.RegisterService<BundleFindHook>(hook);
    BundleContext finder = ContextOf(c.finder);
    EXPECT_EQ(c.seesBeta(finder, beta), c.sees);
    EXPECT_EQ(hook->callers, c.callers);
}

TEST_F(HookTest, InstallingALocationWhoseBundlesTheHooksTakeOutThrows)
{
    struct HideAll : BundleFindHook
    {
        void Find(BundleContext const&, ShrinkableVector<Bundle>& bundles) override
        {
            bundles.clear();
        }
    };
    hookContext.RegisterService<BundleFindHook>(std::make_shared<HideAll>());
    try
    {
        alpha.GetBundleContext().InstallBundles(alpha.GetLocation());
        FAIL() << "installed";
    }
    catch (std::runtime_error const& e)
    {
        EXPECT_STREQ(e.what(), "All bundles rejected by a bundle hook");
    }
}

TEST_F(HookTest, AFailingBundleFindHookIsAWarningAndNarrowsNothing)
{
    auto hook = std::make_shared<HidingBundleFindHook>();
    hook->fail = true;
    auto registration = hookContext.RegisterService<BundleFindHook>(hook);
    EXPECT_TRUE(Lists(alpha.GetBundleContext().GetBundles(), beta));
    EXPECT_EQ(Warnings(), std::vector<std::string>{"Failed to call Bundle FindHook  # " +
                                                   ServiceId(registration) + " (thrown)"});
}

// ---- BundleEventHook --------------------------------------------------------------------------

// Keeps the events from the listeners of the bundles named; notes what it saw.
struct FilteringBundleEventHook : BundleEventHook
{
    void Event(BundleEvent const& event, ShrinkableVector<BundleContext>& contexts) override
    {
        std::set<std::string> names;
        for (auto const& c : contexts)
        {
            names.insert(NameOf(c));
        }
        seen.emplace_back(event.GetType(), names);
        if (fail)
        {
            throw std::runtime_error("bundle event hook fails");
        }
        for (auto it = contexts.begin(); it != contexts.end();)
        {
            it = hidden.count(NameOf(*it)) != 0 ? contexts.erase(it) : it + 1;
        }
    }
    std::set<std::string> hidden;
    std::vector<std::pair<BundleEvent::Type, std::set<std::string>>> seen;
    bool fail = false;
};

class BundleEventHookTest : public HookTest
{
protected:
    // Installs a third bundle with a bundle listener in the system bundle, alpha and beta; the
    // names of those that got its INSTALLED event.
    std::set<std::string> InstallWithListeners()
    {
        std::set<std::string> got;
        std::vector<std::pair<BundleContext, ListenerToken>> tokens;
        for (auto const* name : {"system_bundle", "alpha", "beta"})
        {
            auto ctx = ContextOf(name);
            tokens.emplace_back(ctx, ctx.AddBundleListener(
                                         [&got, name](BundleEvent const& e)
                                         {
                                             if (e.GetType() == BundleEvent::BUNDLE_INSTALLED)
                                             {
                                                 got.insert(name);
                                             }
                                         }));
        }
        system.InstallBundles(std::string(FWTEST_VARIANTS_DIR) + "/resources.so");
        for (auto& [ctx, token] : tokens)
        {
            ctx.RemoveListener(std::move(token));
        }
        return got;
    }
};

TEST_F(BundleEventHookTest, KeepsTheEventFromTheBundlesItTakesOut)
{
    auto hook = std::make_shared<FilteringBundleEventHook>();
    hook->hidden = {"alpha", "system_bundle"};
    hookContext.RegisterService<BundleEventHook>(hook);
    EXPECT_EQ(InstallWithListeners(), std::set<std::string>{"beta"});
    ASSERT_EQ(hook->seen.size(), 1u);
    EXPECT_EQ(hook->seen[0].first, BundleEvent::BUNDLE_INSTALLED);
    for (auto const* name : {"system_bundle", "alpha", "beta"})
    {
        EXPECT_EQ(hook->seen[0].second.count(name), 1u) << name;
    }
}

TEST_F(BundleEventHookTest, SeesEveryEventOnceAlsoWithoutListeners)
{
    auto hook = std::make_shared<FilteringBundleEventHook>();
    auto registration = system.RegisterService<BundleEventHook>(hook);
    auto third = system.InstallBundles(std::string(FWTEST_VARIANTS_DIR) + "/resources.so").at(0);
    third.Start();
    third.Stop();
    third.Uninstall();
    registration.Unregister();
    std::vector<BundleEvent::Type> types;
    for (auto const& s : hook->seen)
    {
        types.push_back(s.first);
    }
    EXPECT_EQ(types, (std::vector<BundleEvent::Type>{
                         BundleEvent::BUNDLE_INSTALLED, BundleEvent::BUNDLE_RESOLVED,
                         BundleEvent::BUNDLE_STARTING, BundleEvent::BUNDLE_STARTED,
                         BundleEvent::BUNDLE_STOPPING, BundleEvent::BUNDLE_STOPPED,
                         BundleEvent::BUNDLE_UNRESOLVED, BundleEvent::BUNDLE_UNINSTALLED}));
}

TEST_F(BundleEventHookTest, AFailingHookIsAWarningAndKeepsTheEventFromNoOne)
{
    auto hook = std::make_shared<FilteringBundleEventHook>();
    hook->hidden = {"alpha"};
    hook->fail = true;
    auto registration = hookContext.RegisterService<BundleEventHook>(hook);
    EXPECT_EQ(InstallWithListeners(), (std::set<std::string>{"alpha", "beta", "system_bundle"}));
    EXPECT_EQ(Warnings(), std::vector<std::string>{"Failed to call Bundle EventHook # " +
                                                   ServiceId(registration) + " (thrown)"});
}

// ---- ServiceEventListenerHook -----------------------------------------------------------------

// Empties the lists of the bundles named; notes the events it saw of Shown services.
struct FilteringServiceEventHook : ServiceEventListenerHook
{
    void Event(ServiceEvent const& event, ShrinkableMapType& listeners) override
    {
        if (!event.GetServiceReference().IsConvertibleTo(us_service_interface_iid<Shown>()))
        {
            return;
        }
        types.push_back(event.GetType());
        for (auto& [context, infos] : listeners)
        {
            for (auto const& info : infos)
            {
                EXPECT_EQ(info.GetBundleContext(), context);
                filters[NameOf(context)].insert(info.GetFilter());
            }
        }
        if (fail)
        {
            throw std::runtime_error("service event hook fails");
        }
        for (auto& [context, infos] : listeners)
        {
            if (hidden.count(NameOf(context)) != 0)
            {
                infos.clear();
            }
        }
    }
    std::set<std::string> hidden;
    std::vector<ServiceEvent::Type> types;
    std::map<std::string, std::set<std::string>> filters;
    bool fail = false;
};

class ServiceEventHookTest : public HookTest
{
protected:
    // Registers a Shown service with a service listener in the system bundle, alpha and beta
    // (beta's with a filter); the names of those that got its REGISTERED event.
    std::set<std::string> RegisterWithListeners()
    {
        std::set<std::string> got;
        for (auto const* name : {"system_bundle", "alpha", "beta"})
        {
            auto ctx = ContextOf(name);
            tokens.emplace_back(
                ctx, ctx.AddServiceListener(
                         [&got, name](ServiceEvent const& e)
                         {
                             if (e.GetType() == ServiceEvent::SERVICE_REGISTERED &&
                                 e.GetServiceReference().IsConvertibleTo(
                                     us_service_interface_iid<Shown>()))
                             {
                                 got.insert(name);
                             }
                         },
                         std::string(name) == "beta" ? "(objectclass=hooktest::Shown)" : ""));
        }
        registration =
            beta.GetBundleContext().RegisterService<Shown>(std::make_shared<hooktest::Both>());
        for (auto& [ctx, token] : tokens)
        {
            ctx.RemoveListener(std::move(token));
        }
        tokens.clear();
        return got;
    }

    std::vector<std::pair<BundleContext, ListenerToken>> tokens;
    ServiceRegistration<Shown> registration;
};

TEST_F(ServiceEventHookTest, KeepsTheEventFromTheListenersItTakesOut)
{
    auto hook = std::make_shared<FilteringServiceEventHook>();
    hook->hidden = {"alpha", "system_bundle"};
    hookContext.RegisterService<ServiceEventListenerHook>(hook);
    EXPECT_EQ(RegisterWithListeners(), std::set<std::string>{"beta"});
    EXPECT_EQ(hook->filters["beta"], std::set<std::string>{"(objectclass=hooktest::Shown)"});
    EXPECT_EQ(hook->filters["alpha"], std::set<std::string>{""});
}

TEST_F(ServiceEventHookTest, SeesAModificationAsTheEndOfAMatchThenAsItself)
{
    auto hook = std::make_shared<FilteringServiceEventHook>();
    hookContext.RegisterService<ServiceEventListenerHook>(hook);
    RegisterWithListeners();
    registration.SetProperties({{"k", 1}});
    registration.Unregister();
    EXPECT_EQ(hook->types, (std::vector<ServiceEvent::Type>{ServiceEvent::SERVICE_REGISTERED,
                                                            ServiceEvent::SERVICE_MODIFIED_ENDMATCH,
                                                            ServiceEvent::SERVICE_MODIFIED,
                                                            ServiceEvent::SERVICE_UNREGISTERING}));
}

TEST_F(ServiceEventHookTest, AFailingHookIsAWarningAndKeepsTheEventFromNoOne)
{
    auto hook = std::make_shared<FilteringServiceEventHook>();
    hook->hidden = {"alpha"};
    hook->fail = true;
    auto hookRegistration = hookContext.RegisterService<ServiceEventListenerHook>(hook);
    EXPECT_EQ(RegisterWithListeners(), (std::set<std::string>{"alpha", "beta", "system_bundle"}));
    EXPECT_EQ(Warnings(), std::vector<std::string>{"Failed to call event hook  # " +
                                                   ServiceId(hookRegistration) + " (thrown)"});
}

// ---- ServiceListenerHook ----------------------------------------------------------------------

struct RecordingListenerHook : ServiceListenerHook
{
    void Added(std::vector<ListenerInfo> const& listeners) override
    {
        added.insert(added.end(), listeners.begin(), listeners.end());
        if (fail)
        {
            throw std::runtime_error("listener hook fails");
        }
    }
    void Removed(std::vector<ListenerInfo> const& listeners) override
    {
        for (auto const& info : listeners)
        {
            removed.push_back(info);
            removedFlags.push_back(info.IsRemoved());
        }
        if (fail)
        {
            throw std::runtime_error("listener hook fails");
        }
    }
    // The infos of `context`'s listeners among those added.
    std::vector<ListenerInfo> AddedBy(BundleContext const& context) const
    {
        std::vector<ListenerInfo> own;
        std::copy_if(added.begin(), added.end(), std::back_inserter(own),
                     [&](ListenerInfo const& i) { return i.GetBundleContext() == context; });
        return own;
    }
    std::vector<ListenerInfo> added;
    std::vector<ListenerInfo> removed;
    std::vector<bool> removedFlags;
    bool fail = false;
};

TEST_F(HookTest, AListenerHookLearnsOfTheListenersThereAreWhenRegistered)
{
    auto ctx = alpha.GetBundleContext();
    ctx.AddServiceListener([](ServiceEvent const&) {}, "(objectclass=hooktest::Shown)");
    auto hook = std::make_shared<RecordingListenerHook>();
    hookContext.RegisterService<ServiceListenerHook>(hook);
    auto const own = hook->AddedBy(ctx);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_FALSE(own[0].IsNull());
    EXPECT_FALSE(own[0].IsRemoved());
    EXPECT_EQ(own[0].GetFilter(), "(objectclass=hooktest::Shown)");
}

TEST_F(HookTest, AListenerHookLearnsOfEachListenerAddedAndRemoved)
{
    auto hook = std::make_shared<RecordingListenerHook>();
    hookContext.RegisterService<ServiceListenerHook>(hook);
    hook->added.clear();
    auto ctx = beta.GetBundleContext();
    auto token = ctx.AddServiceListener([](ServiceEvent const&) {});
    ASSERT_EQ(hook->added.size(), 1u);
    auto const info = hook->added[0];
    EXPECT_EQ(info.GetBundleContext(), ctx);
    EXPECT_EQ(info.GetFilter(), "");
    ctx.RemoveListener(std::move(token));
    ASSERT_EQ(hook->removed.size(), 1u);
    EXPECT_TRUE(hook->removed[0] == info);
    EXPECT_EQ(std::hash<ServiceListenerHook::ListenerInfo>()(hook->removed[0]),
              std::hash<ServiceListenerHook::ListenerInfo>()(info));
    EXPECT_TRUE(hook->removedFlags[0]);
    EXPECT_TRUE(info.IsRemoved());

    // The same listener added again is another.
    ctx.AddServiceListener([](ServiceEvent const&) {});
    ASSERT_EQ(hook->added.size(), 2u);
    EXPECT_FALSE(hook->added[1] == info);
    EXPECT_TRUE(ServiceListenerHook::ListenerInfo().IsNull());
}

TEST_F(HookTest, AListenerHookLearnsOfTheListenersOfAStoppedBundle)
{
    auto ctx = alpha.GetBundleContext();
    ctx.AddServiceListener([](ServiceEvent const&) {});
    ctx.AddServiceListener([](ServiceEvent const&) {}, "(a=b)");
    auto hook = std::make_shared<RecordingListenerHook>();
    hookContext.RegisterService<ServiceListenerHook>(hook);
    auto const own = hook->AddedBy(ctx);
    ASSERT_EQ(own.size(), 2u);
    alpha.Stop();
    ASSERT_EQ(hook->removed.size(), 2u);
    for (auto const& info : own)
    {
        EXPECT_NE(std::find(hook->removed.begin(), hook->removed.end(), info), hook->removed.end());
    }
}

TEST_F(HookTest, AFailingListenerHookIsAWarningAndTheListenerStays)
{
    auto hook = std::make_shared<RecordingListenerHook>();
    hook->fail = true;
    auto registration = hookContext.RegisterService<ServiceListenerHook>(hook);
    std::string const warning =
        "Failed to call listener hook # " + ServiceId(registration) + " (thrown)";
    // Its first call, at its registration, failed already.
    EXPECT_EQ(Warnings(), std::vector<std::string>{warning});
    auto ctx = beta.GetBundleContext();
    int events = 0;
    auto token = ctx.AddServiceListener([&](ServiceEvent const&) { ++events; });
    EXPECT_TRUE(token);
    ctx.RegisterService<Shown>(std::make_shared<hooktest::Both>());
    EXPECT_EQ(events, 1);
    ctx.RemoveListener(std::move(token));
    EXPECT_EQ(Warnings(), (std::vector<std::string>{warning, warning, warning}));
}

} // namespace
