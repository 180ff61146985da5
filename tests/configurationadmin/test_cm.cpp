// Configuration Admin: objects, change counts, listing, removal, and the events its listeners get.
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/Framework.h"
#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/FrameworkFactory.h"
#include "cppmicroservices/cm/ConfigurationAdmin.hpp"
#include "cppmicroservices/cm/ConfigurationException.hpp"
#include "cppmicroservices/cm/ConfigurationListener.hpp"

#include "CmTestSupport.h"
#include "compendiumsetup/CompendiumBundles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace
{
using namespace cppmicroservices;
using namespace cppmicroservices::service::cm;
using cmtest::Ready;

// A copy of what an event said, kept so that tests can check it after the callback has returned.
struct Seen
{
    ConfigurationEventType type;
    std::string pid;
    std::string factoryPid;
    bool referenceValid;
};

// Runs the hook first and without the mutex, so a hook can block or cause further events without
// locking out Events. The event is recorded only after the hook returns.
class RecordingListener : public ConfigurationListener
{
public:
    void configurationEvent(ConfigurationEvent const& event) override
    {
        if (hook)
        {
            hook(event);
        }
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(Seen{event.getType(), event.getPid(), event.getFactoryPid(),
                              static_cast<bool>(event.getReference())});
    }
    // Returns a copy, so a test can index it while further events arrive.
    std::vector<Seen> Events()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }

    // Not guarded by the mutex: set it before the update that triggers it, and clear it only after
    // that update's future is ready.
    std::function<void(ConfigurationEvent const&)> hook;

private:
    std::mutex mutex;
    std::vector<Seen> events;
};

// The shared framework with Configuration Admin, and a listener that records every event.
class CmTest : public cmtest::CmFixture
{
protected:
    void SetUp() override
    {
        CmFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the lines below would use a context that may not be set up.
        if (HasFatalFailure())
        {
            return;
        }
        listener = std::make_shared<RecordingListener>();
        registration = context.RegisterService<ConfigurationListener>(listener);
    }

    std::shared_ptr<RecordingListener> listener;
    ServiceRegistration<ConfigurationListener> registration;
};

TEST_F(CmTest, GetConfigurationCreatesOnceWithoutEvent)
{
    auto a = admin->GetConfiguration("p1");
    auto b = admin->GetConfiguration("p1");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->GetPid(), "p1");
    EXPECT_EQ(a->GetFactoryPid(), "");
    EXPECT_EQ(a->GetChangeCount(), 0u);
    EXPECT_TRUE(a->GetProperties().empty());
    EXPECT_EQ(a->GetProperties().GetType(), AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS);
    // The factory pid is the part before the tilde, even when the configuration is asked for by
    // its full pid.
    EXPECT_EQ(admin->GetConfiguration("f~n")->GetFactoryPid(), "f");
    EXPECT_TRUE(admin->ListConfigurations().empty())
        << "never-updated configurations are not listed";
    EXPECT_TRUE(listener->Events().empty());
}

TEST_F(CmTest, UpdateCountsAndNotifiesBeforeTheFutureIsReady)
{
    auto config = admin->GetConfiguration("p2");
    EXPECT_TRUE(Ready(config->Update(AnyMap{{"k", std::string("v1")}})));
    EXPECT_EQ(config->GetChangeCount(), 1u);
    // Read straight after the future is ready, with no other wait, so this fails if the event
    // comes later than the future. The assertion is fatal because the next lines index the first
    // event.
    ASSERT_EQ(listener->Events().size(), 1u);
    EXPECT_EQ(listener->Events()[0].type, ConfigurationEventType::CM_UPDATED);
    EXPECT_EQ(listener->Events()[0].pid, "p2");
    EXPECT_EQ(listener->Events()[0].factoryPid, "");
    EXPECT_TRUE(listener->Events()[0].referenceValid);

    // Unchanged content still stores and notifies for Update, but not for UpdateIfDifferent.
    EXPECT_TRUE(Ready(config->Update(AnyMap{{"k", std::string("v1")}})));
    EXPECT_EQ(config->GetChangeCount(), 2u);
    auto same = config->UpdateIfDifferent(AnyMap{{"k", std::string("v1")}});
    // Nothing is stored, so the count stays at 2 and no event is sent, yet the future still
    // becomes ready.
    EXPECT_FALSE(same.first);
    EXPECT_TRUE(Ready(same.second));
    EXPECT_EQ(config->GetChangeCount(), 2u);
    auto otherType =
        config->UpdateIfDifferent(AnyMap(AnyMap::UNORDERED_MAP, {{"k", std::string("v1")}}));
    EXPECT_TRUE(otherType.first) << "a different map type counts as different";
    EXPECT_TRUE(Ready(otherType.second));
    auto safe = config->SafeUpdateIfDifferent(AnyMap{{"k", std::string("v2")}});
    EXPECT_TRUE(safe.first);
    safe.second->get();
    // The count goes 1, 2, 2, 3, 4 over the five calls: only the UpdateIfDifferent with equal
    // content leaves it alone. The four events match the four changes.
    EXPECT_EQ(config->GetChangeCount(), 4u);
    EXPECT_EQ(listener->Events().size(), 4u);
    EXPECT_EQ(any_cast<std::string>(config->GetProperties().at("k")), "v2");
}

TEST_F(CmTest, ListConfigurationsFiltersOnPropertiesAndPid)
{
    EXPECT_TRUE(
        Ready(admin->GetConfiguration("a.one")->Update(AnyMap{{"mode", std::string("vela")}})));
    EXPECT_TRUE(
        Ready(admin->GetConfiguration("a.two")->Update(AnyMap{{"mode", std::string("other")}})));
    // Created but never updated, so it must stay out of the results even when the filter names its
    // pid exactly.
    admin->GetConfiguration("a.three");
    struct Case
    {
        std::string filter;
        std::set<std::string> pids;
    } const cases[] = {
        {"", {"a.one", "a.two"}},          {"(mode=vela)", {"a.one"}}, {"(pid=a.two)", {"a.two"}},
        {"(pid=a.*)", {"a.one", "a.two"}}, {"(pid=a.three)", {}},
    };
    for (auto const& c : cases)
    {
        std::set<std::string> pids;
        for (auto const& config : admin->ListConfigurations(c.filter))
        {
            pids.insert(config->GetPid());
        }
        EXPECT_EQ(pids, c.pids) << c.filter;
    }
    // An unfinished filter is reported by an exception, not by an empty result.
    EXPECT_THROW(admin->ListConfigurations("(pid="), std::invalid_argument);
}

TEST_F(CmTest, RemovedConfigurationRejectsEveryMemberButInstanceCount)
{
    auto config = admin->GetConfiguration("p3");
    EXPECT_TRUE(Ready(config->Update(AnyMap{{"k", 1}})));
    EXPECT_TRUE(Ready(config->Remove()));
    // Each call is wrapped in a function so that one loop can check them all, and the name tells
    // which one failed.
    std::vector<std::pair<char const*, std::function<void()>>> const members = {
        {"GetPid", [&] { config->GetPid(); }},
        {"GetFactoryPid", [&] { config->GetFactoryPid(); }},
        {"GetProperties", [&] { config->GetProperties(); }},
        {"GetChangeCount", [&] { config->GetChangeCount(); }},
        {"Update", [&] { config->Update(); }},
        {"SafeUpdate", [&] { config->SafeUpdate(); }},
        {"UpdateIfDifferent", [&] { config->UpdateIfDifferent(); }},
        {"SafeUpdateIfDifferent", [&] { config->SafeUpdateIfDifferent(); }},
        {"Remove", [&] { config->Remove(); }},
        {"SafeRemove", [&] { config->SafeRemove(); }},
    };
    for (auto const& m : members)
    {
        try
        {
            m.second();
            // Reached only when the call above did not throw.
            ADD_FAILURE() << m.first << " did not throw";
        }
        catch (std::runtime_error const& e)
        {
            EXPECT_STREQ(e.what(), "This Configuration has been Removed") << m.first;
        }
    }
    EXPECT_EQ(config->GetInstanceCount(), 1u);
    auto again = admin->GetConfiguration("p3");
    EXPECT_NE(again, config);
    EXPECT_EQ(again->GetChangeCount(), 0u);
    // The instance count carries on for the pid, from 1 to 2, while the change count of the new
    // object starts again at 0.
    EXPECT_EQ(again->GetInstanceCount(), 2u);
    auto events = listener->Events();
    // One event for the update and one for the removal; neither the rejected calls nor the new
    // object adds any.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].type, ConfigurationEventType::CM_DELETED);
}

// Listeners were never told of this configuration, so its removal is silent too, though the future
// still becomes ready.
TEST_F(CmTest, RemovingANeverUpdatedConfigurationSendsNothing)
{
    EXPECT_TRUE(Ready(admin->GetConfiguration("quiet")->Remove()));
    EXPECT_TRUE(listener->Events().empty());
}

TEST_F(CmTest, FactoryInstanceEventCarriesFullPidAsFactoryPid)
{
    auto config = admin->GetFactoryConfiguration("f", "n");
    EXPECT_EQ(config->GetPid(), "f~n");
    EXPECT_EQ(config->GetFactoryPid(), "f");
    EXPECT_TRUE(Ready(config->Update(AnyMap{{"x", 1}})));
    auto events = listener->Events();
    ASSERT_EQ(events.size(), 1u);
    // For a factory instance the event leaves the pid empty and puts the full pid, "f~n", in the
    // factory pid, unlike the configuration's own getters above.
    EXPECT_EQ(events[0].pid, "");
    EXPECT_EQ(events[0].factoryPid, "f~n");

    auto made1 = admin->CreateFactoryConfiguration("f");
    auto made2 = admin->CreateFactoryConfiguration("f");
    EXPECT_NE(made1->GetPid(), made2->GetPid());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(made1->GetPid().rfind("f~", 0), 0u);
    EXPECT_EQ(made1->GetFactoryPid(), "f");
}

TEST_F(CmTest, ListenerMayUpdateAndWaitOnTheSafeFutureWithoutDeadlock)
{
    // Waited on from inside the notification thread itself, which is what the Safe forms are for.
    auto follower = admin->GetConfiguration("follower");
    listener->hook = [&](ConfigurationEvent const& event)
    {
        // The follower's update raises an event as well; without this test the hook would answer
        // it with yet another update.
        if (event.getPid() == "leader")
        {
            follower->SafeUpdate(AnyMap{{"from", std::string("leader")}})->get();
        }
    };
    EXPECT_TRUE(Ready(admin->GetConfiguration("leader")->Update(AnyMap{{"go", true}})));
    // The leader's future is ready only after the hook has returned, and the hook waits for the
    // follower, so the count needs no further wait.
    EXPECT_EQ(follower->GetChangeCount(), 1u);
    // The hook refers to the local `follower`, while the listener belongs to the fixture and
    // outlives this body.
    listener->hook = nullptr;
}

TEST(ConfigurationException, SaysWhyAndWhichProperty)
{
    using cppmicroservices::service::cm::ConfigurationException;
    const ConfigurationException withProperty("too large", "size");
    EXPECT_STREQ(withProperty.what(),
                 "ConfigurationException due to too large (with property: size)");
    EXPECT_EQ(withProperty.GetReason(), "too large");
    EXPECT_EQ(withProperty.GetProperty(), "size");
    // Without a property the message has no bracketed part, and GetProperty returns an empty
    // string.
    EXPECT_STREQ(ConfigurationException("refused").what(), "ConfigurationException due to refused");
    EXPECT_EQ(ConfigurationException("refused").GetProperty(), "");
}

// Uses a framework of its own, since it stops both the bundle and the framework, and goes round
// three times to show that a restart works.
TEST(CmBundle, EachStartRegistersAFreshAdminAndEachStopUnregistersIt)
{
    auto framework = FrameworkFactory().NewFramework();
    for (int round = 0; round < 3; ++round)
    {
        framework.Start();
        auto ctx = framework.GetBundleContext();
        auto bundles = compendiumsetup::startCompendium(ctx);
        auto ref = ctx.GetServiceReference<ConfigurationAdmin>();
        ASSERT_TRUE(ref) << "round " << round;
        auto admin = ctx.GetService(ref);
        ASSERT_TRUE(admin) << "round " << round;
        // The round before stored "x", so an empty list shows that this admin did not inherit it.
        EXPECT_TRUE(admin->ListConfigurations().empty()) << "round " << round;
        admin->GetConfiguration("x")->Update(AnyMap{{"round", round}}).get();
        for (auto& b : bundles)
        {
            if (b.GetSymbolicName() == "configuration_admin")
            {
                b.Stop();
            }
        }
        // Checked while the framework still runs, so it is the bundle's own stop that took the
        // service away.
        EXPECT_FALSE(ctx.GetServiceReference<ConfigurationAdmin>()) << "round " << round;
        // Lets go of the service object before the framework stops.
        admin.reset();
        framework.Stop();
        // The event type tells a completed stop from a wait that ran out after 10 seconds; the
        // next round may start the framework only after a full stop.
        ASSERT_EQ(framework.WaitForStop(std::chrono::seconds(10)).GetType(),
                  FrameworkEvent::FRAMEWORK_STOPPED);
    }
}

} // namespace
