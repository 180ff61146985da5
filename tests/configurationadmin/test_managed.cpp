// ManagedService and ManagedServiceFactory: which services Configuration Admin calls, with what,
// on which thread, and when.
#include "ClogCapture.h"
#include "CmTestSupport.h"

#include "cppmicroservices/Constants.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <set>
#include <stdexcept>

namespace
{
using namespace cmtest;
using cppmicroservices::ServiceProperties;
using cppmicroservices::ServiceRegistration;

// Exercises a running Configuration Admin through its public interface and compares the calls that
// recording services write to a journal with an exact expected list. The usual path is to register
// recorders under a pid, change a configuration, wait, then take the journal, which leaves it
// ready for the next step. An update's future is enough to wait on, while a registration has no
// future, so Flush stands in for it. Hooks given to the recorders run inside the callback, where
// they block, throw or count; a hook that refers to a test's locals ties its registration to their
// lifetime. The log test builds its own framework because it varies a framework setting.
class ManagedServiceTest : public CmFixture
{
protected:
    // The calls since the last look, with those of different services in service-name order
    // (the library does not promise an order between services).
    std::vector<Call> Taken()
    {
        auto calls = journal.Take();
        // Compares service names alone, so the sort must be stable: two calls to the same service
        // keep the order in which they were made, and a wrong order still shows up.
        std::stable_sort(calls.begin(), calls.end(),
                         [](Call const& a, Call const& b) { return a.who < b.who; });
        return calls;
    }
};

// One row of the library's scenario table: what is done, whether the calls must be there as soon
// as what was done returns (an Update's future is ready only after them), and the calls.
struct Step
{
    // Goes into the failure trace, which is the only thing that tells which row of the table
    // failed.
    char const* what;
    std::function<void()> act;
    bool flush; // false: the calls must be made by the time `act` returns
    // Written in service-name order, since Taken sorts that way. An empty list demands that nobody
    // was called.
    std::vector<Call> calls;
};

TEST_F(ManagedServiceTest, AConfigurationsLifeReachesItsManagedServices)
{
    auto one = std::make_shared<RecordingManagedService>(journal, "ms1");
    auto two = std::make_shared<RecordingManagedService>(journal, "ms2");
    // The registrations and the configuration outlive single steps: the lambdas capture them by
    // reference and later rows use what earlier rows assigned, so rows cannot be reordered or run
    // alone.
    ServiceRegistration<ManagedService> first, second;
    std::shared_ptr<Configuration> config;
    // Built with an explicit map type and an upper-case key, unlike the brace-built maps of the
    // other rows, so the delivered properties are also checked for a map of this kind.
    AnyMap const unordered(AnyMap::UNORDERED_MAP, {{"K", 1}});

    Step const steps[] = {
        {"register ms1 for p1, no configuration",
         [&] { first = Register<ManagedService>(one, PidProperty("p1")); },
         true,
         {}},
        {"GetConfiguration(p1) only",
         [&]
         {
             // Asking for a configuration creates the object but stores nothing: its change count
             // is 0 and the listing leaves it out until the first Update.
             config = admin->GetConfiguration("p1");
             EXPECT_EQ(config->GetChangeCount(), 0u);
             EXPECT_TRUE(admin->ListConfigurations("(pid=p1)").empty());
         },
         true,
         {}},
        {"Update({a:1}).get()",
         [&]
         {
             // An ASSERT in a lambda leaves just the lambda. The loop still runs the comparison
             // for this step and then goes on to the next one.
             ASSERT_TRUE(Ready(config->Update(AnyMap{{"a", 1}})));
             EXPECT_EQ(config->GetChangeCount(), 1u);
         },
         false,
         {{"ms1", "Updated", "", AnyMap{{"a", 1}}}}},
        {"the same Update again",
         [&] {
             // Update does not compare: equal properties are stored and delivered again, which is
             // what sets it apart from UpdateIfDifferent in the next row.
             ASSERT_TRUE(Ready(config->Update(AnyMap{{"a", 1}})));
         },
         false,
         {{"ms1", "Updated", "", AnyMap{{"a", 1}}}}},
        {"UpdateIfDifferent with the same properties",
         [&]
         {
             // The first member says whether anything was changed; the second is a future that
             // becomes ready even when there was nothing to do. No call is expected, so this row
             // flushes to let a stray one arrive.
             auto r = config->UpdateIfDifferent(AnyMap{{"a", 1}});
             EXPECT_FALSE(r.first);
             EXPECT_TRUE(Ready(r.second));
         },
         true,
         {}},
        {"UpdateIfDifferent({a:2})",
         [&]
         {
             auto r = config->UpdateIfDifferent(AnyMap{{"a", 2}});
             EXPECT_TRUE(r.first);
             ASSERT_TRUE(Ready(r.second));
         },
         false,
         {{"ms1", "Updated", "", AnyMap{{"a", 2}}}}},
        {"Update with an UNORDERED_MAP",
         [&] { ASSERT_TRUE(Ready(config->Update(unordered))); },
         false,
         {{"ms1", "Updated", "", unordered}}},
        {"a second service for p1 registered while configured",
         [&] { second = Register<ManagedService>(two, PidProperty("p1")); },
         true,
         {{"ms2", "Updated", "", unordered}}},
        {"Update({}) looks like a removal",
         [&] { ASSERT_TRUE(Ready(config->Update(AnyMap{}))); },
         false,
         {{"ms1", "Updated", "", EmptyMap()}, {"ms2", "Updated", "", EmptyMap()}}},
        {"Remove().get()",
         [&] { ASSERT_TRUE(Ready(config->Remove())); },
         false,
         {{"ms1", "Updated", "", EmptyMap()}, {"ms2", "Updated", "", EmptyMap()}}},
        {"a new object under p1, updated",
         [&]
         {
             // Removal ended the former object, so the same pid now gives one whose count starts
             // again at 0. The following rows need config to point to this new object.
             config = admin->GetConfiguration("p1");
             EXPECT_EQ(config->GetChangeCount(), 0u);
             ASSERT_TRUE(Ready(config->Update(AnyMap{{"b", 1}})));
         },
         false,
         {{"ms1", "Updated", "", AnyMap{{"b", 1}}}, {"ms2", "Updated", "", AnyMap{{"b", 1}}}}},
        {"ms1 unregistered, then Update",
         [&]
         {
             // Unregistering comes first, so the update finds only ms2 under p1. The other way
             // round, ms1 would be called as well.
             first.Unregister();
             ASSERT_TRUE(Ready(config->Update(AnyMap{{"b", 2}})));
         },
         false,
         {{"ms2", "Updated", "", AnyMap{{"b", 2}}}}},
        {"Remove of a configuration never updated",
         [&] { ASSERT_TRUE(Ready(admin->GetConfiguration("p1.quiet")->Remove())); },
         true,
         {}},
    };

    // The recorders note the thread of each call, and this is the one they are compared with after
    // the loop.
    auto const testThread = std::this_thread::get_id();
    for (auto const& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.act();
        // Leaving out the flush is itself a check. If an Update's future became ready before its
        // calls were made, they would be missing from the comparison below, whereas flushing here
        // would hide that.
        if (step.flush)
        {
            Flush();
        }
        EXPECT_EQ(Taken(), step.calls);
    }

    // All still returns the calls that the steps have already taken, so the thread checks cover
    // the whole table. The list must not be empty, because the loop below would then pass without
    // checking anything.
    auto const all = journal.All();
    ASSERT_FALSE(all.empty());
    for (auto const& call : all)
    {
        EXPECT_NE(call.thread, testThread) << call << " ran on the caller's thread";
        // Comparing with the first call is enough to show that one single thread made them all.
        EXPECT_EQ(call.thread, all.front().thread) << call << " ran on another thread";
    }
}

// Taken together, the rows fix one chain: svc wins over cmp, cmp over sp5, and sp5 over cn1. That
// is the service map's pid, the component map's name, the flat service.pid, then the flat
// component.name. A value that is empty or no string is passed over and the search goes on.
TEST_F(ManagedServiceTest, ThePidIsTheFirstNonEmptyStringOfFourProperties)
{
    struct Case
    {
        char const* what;
        ServiceProperties properties;
        char const* pid; // nullptr: the service is ignored
    } const cases[] = {
        {"component.name only", {{"component.name", std::string("cn1")}}, "cn1"},
        {"no pid at all", {}, nullptr},
        {"service.pid before component.name",
         {{"component.name", std::string("cn1")}, {"service.pid", std::string("sp5")}},
         "sp5"},
        {"the service map's pid before service.pid",
         {{"service", AnyMap{{"pid", std::string("svc")}}}, {"service.pid", std::string("sp5")}},
         "svc"},
        {"the service map's pid before the component map's name",
         {{"service", AnyMap{{"pid", std::string("svc")}}},
          {"component", AnyMap{{"name", std::string("cmp")}}}},
         "svc"},
        {"the component map's name before service.pid",
         {{"component", AnyMap{{"name", std::string("cmp")}}}, {"service.pid", std::string("sp5")}},
         "cmp"},
        {"an empty string does not count",
         {{"service", AnyMap{{"pid", std::string()}}}, {"component.name", std::string("cn1")}},
         "cn1"},
        {"a value that is no string does not count",
         {{"service.pid", 5}, {"component.name", std::string("cn1")}},
         "cn1"},
    };
    // Each candidate pid gets a configuration that carries its own name, so the properties
    // delivered to a service reveal which pid was chosen for it.
    for (char const* pid : {"cn1", "sp5", "svc", "cmp"})
    {
        ASSERT_TRUE(
            Ready(admin->GetConfiguration(pid)->Update(AnyMap{{"pid.was", std::string(pid)}})));
    }
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto service = std::make_shared<RecordingManagedService>(journal, "ms");
        auto reg = Register<ManagedService>(service, c.properties);
        // The call that follows a registration is made on the admin's thread and no future stands
        // for it, so the journal may be read only after a flush.
        Flush();
        std::vector<Call> expected;
        // With no pid the expected list stays empty, which also rules out a call with empty
        // properties.
        if (c.pid != nullptr)
        {
            expected.push_back({"ms", "Updated", "", AnyMap{{"pid.was", std::string(c.pid)}}});
        }
        EXPECT_EQ(journal.Take(), expected);
        reg.Unregister();
    }
}

TEST_F(ManagedServiceTest, ThePidIsReadOnceAtRegistration)
{
    auto service = std::make_shared<RecordingManagedService>(journal, "ms");
    auto reg = Register<ManagedService>(service, PidProperty("before"));
    // Changes the pid property while the service stays registered. The two updates below show that
    // the service is still known under the first value.
    reg.SetProperties(PidProperty("after"));
    // A ready future means that the calls of this update are over, so an empty journal is proof
    // here without a flush.
    ASSERT_TRUE(Ready(admin->GetConfiguration("after")->Update(AnyMap{{"x", 1}})));
    EXPECT_TRUE(journal.Take().empty()) << "a changed service.pid does not count";
    ASSERT_TRUE(Ready(admin->GetConfiguration("before")->Update(AnyMap{{"x", 2}})));
    EXPECT_EQ(journal.Take(), (std::vector<Call>{{"ms", "Updated", "", AnyMap{{"x", 2}}}}));
}

TEST_F(ManagedServiceTest, FactoriesGetEachUpdatedInstanceInByteOrderThenItsChanges)
{
    // Updated in an order that differs from the expected delivery, b before a before Z. The last
    // three pids must not match factory fac: facX~1 lacks the separator after fac, fac has no
    // instance part, and other~fac belongs to another factory.
    for (char const* pid : {"fac~b", "fac~a", "fac~Z", "facX~1", "fac", "other~fac"})
    {
        ASSERT_TRUE(Ready(admin->GetConfiguration(pid)->Update(AnyMap{{"n", std::string(pid)}})));
    }
    // Creates the object without storing properties, so the factories must not hear of it yet. The
    // update near the end of the test turns it into an instance they are told about.
    admin->GetConfiguration("fac~never");
    auto plain = std::make_shared<RecordingManagedService>(journal, "ms fac~b");
    auto msReg = Register<ManagedService>(plain, PidProperty("fac~b"));
    auto f1 = std::make_shared<RecordingFactory>(journal, "f1");
    auto reg1 = Register<ManagedServiceFactory>(f1, PidProperty("fac"));
    Flush();
    auto props = [](char const* pid) { return AnyMap{{"n", std::string(pid)}}; };
    // Compared unsorted, because the order is the point. Bytes decide: Z is 90, a is 97 and b is
    // 98, so fac~Z comes before fac~a. The managed service was registered first and is called
    // first.
    EXPECT_EQ(journal.Take(), (std::vector<Call>{{"ms fac~b", "Updated", "", props("fac~b")},
                                                 {"f1", "Updated", "fac~Z", props("fac~Z")},
                                                 {"f1", "Updated", "fac~a", props("fac~a")},
                                                 {"f1", "Updated", "fac~b", props("fac~b")}}))
        << "a managed service may have an instance pid; a factory gets its instances by pid";

    auto f2 = std::make_shared<RecordingFactory>(journal, "f2");
    auto reg2 = Register<ManagedServiceFactory>(f2, PidProperty("fac"));
    Flush();
    // Three and not six: the new factory gets the stored instances, while f1 is not called a
    // second time for them.
    EXPECT_EQ(journal.Take().size(), 3u);

    ASSERT_TRUE(Ready(admin->GetConfiguration("fac~a")->Remove()));
    auto removed = journal.Take();
    // The order between the two factories is not promised. Each made one call, so a plain sort by
    // name gives a definite result.
    std::sort(removed.begin(), removed.end(),
              [](Call const& a, Call const& b) { return a.who < b.who; });
    EXPECT_EQ(removed, (std::vector<Call>{{"f1", "Removed", "fac~a"}, {"f2", "Removed", "fac~a"}}));

    ASSERT_TRUE(Ready(admin->GetConfiguration("fac~never")->Update(AnyMap{{"late", true}})));
    auto updated = journal.Take();
    std::sort(updated.begin(), updated.end(),
              [](Call const& a, Call const& b) { return a.who < b.who; });
    EXPECT_EQ(updated, (std::vector<Call>{{"f1", "Updated", "fac~never", AnyMap{{"late", true}}},
                                          {"f2", "Updated", "fac~never", AnyMap{{"late", true}}}}));
}

TEST_F(ManagedServiceTest, ARegistrationRacingAnUpdateGetsExactlyOneCall)
{
    // Which thread wins differs from run to run, so the race is repeated. A fresh pid each time
    // keeps the configuration of one run from reaching the service of another.
    for (int run = 0; run < 40; ++run)
    {
        SCOPED_TRACE("run " + std::to_string(run));
        Journal runJournal;
        auto service = std::make_shared<RecordingManagedService>(runJournal, "ms");
        auto pid = "race." + std::to_string(run);
        auto config = admin->GetConfiguration(pid);
        std::promise<void> go;
        // Both threads wait on this one future, so they are let go together and the registration
        // and the update have a real chance to overlap.
        std::shared_future<void> gate = go.get_future().share();
        ServiceRegistration<ManagedService> reg;
        std::thread registering(
            [&]
            {
                gate.wait();
                reg = Register<ManagedService>(service, PidProperty(pid));
            });
        std::thread updating(
            [&]
            {
                gate.wait();
                // The returned future is dropped on purpose; the flush after the joins waits for
                // the delivery instead, whichever side caused it.
                config->UpdateIfDifferent(AnyMap{{"run", run}});
            });
        go.set_value();
        // Both joins must precede the flush, so that it comes after the registration and the
        // update have both been handed in. They also make the value written to reg visible to this
        // thread.
        registering.join();
        updating.join();
        Flush();
        // If the registration is first, the update makes the call; if the update is first, the
        // registration does. Two entries would mean that both did, and none that each left it to
        // the other.
        EXPECT_EQ(runJournal.All(),
                  (std::vector<Call>{{"ms", "Updated", "", AnyMap{{"run", run}}}}));
        reg.Unregister();
    }
}

// Holds Configuration Admin's worker in the event of one pid until released.
class HoldingListener final : public ConfigurationListener
{
public:
    void configurationEvent(ConfigurationEvent const& event) override
    {
        // Events for other pids return at once, so only the update made for holding stops the
        // worker.
        if (event.getPid() == pid)
        {
            // Bounded, so that a test that ends early without releasing the listener cannot leave
            // the worker waiting for ever.
            release.wait_for(velatest::bound);
        }
    }

    std::string const pid = "cmtest.hold";
    std::promise<void> released;
    // Must be declared after the promise, because members are initialised in declaration order and
    // this one takes its future from it.
    std::shared_future<void> release = released.get_future().share();
};

TEST_F(ManagedServiceTest, EachChangeOfAConfigurationIsOneCallWithItsLatestProperties)
{
    // Counts the callbacks running at this moment. Both values are atomic because the hook runs on
    // the admin's thread, while the test reads the result on its own.
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    auto service = std::make_shared<RecordingManagedService>(journal, "ms",
                                                             [&](Call const&)
                                                             {
                                                                 // A result above 1 means that a second call came in
                                                                 // before the first had left, which would break the
                                                                 // rule that a service is called by one thread at a
                                                                 // time.
                                                                 if (++inside > 1)
                                                                 {
                                                                     overlapped = true;
                                                                 }
                                                                 --inside;
                                                             });
    auto reg = Register<ManagedService>(service, PidProperty("ordered"));
    auto holding = std::make_shared<HoldingListener>();
    auto holdingReg = Register<ConfigurationListener>(holding, {});
    // All hundred are stored before the first is delivered: each call gives what is stored then.
    auto held = admin->GetConfiguration(holding->pid)->Update(AnyMap{{"k", 1}});
    auto config = admin->GetConfiguration("ordered");
    // Only the newest future is kept. The check for a hundred calls right after it is ready relies
    // on changes being delivered in the order they were made.
    std::shared_future<void> last;
    for (int n = 1; n <= 100; ++n)
    {
        last = config->Update(AnyMap{{"n", n}});
    }
    holding->released.set_value();
    ASSERT_TRUE(Ready(held));
    ASSERT_TRUE(Ready(last));
    // The calls are not merged into one, yet none carries an old value: properties are read at
    // delivery, when n is already 100. Delivering a snapshot per update would give 1 to 100
    // instead.
    EXPECT_EQ(journal.All(), std::vector<Call>(100, Call{"ms", "Updated", "", AnyMap{{"n", 100}}}));
    EXPECT_FALSE(overlapped);
    holdingReg.Unregister();
    reg.Unregister(); // before the hook's counters go
}

TEST_F(ManagedServiceTest, ListenersThenManagedServicesThenFactoriesBeforeTheFutureIsReady)
{
    // A promise can be set once, and a second set_value throws, so the hook is made for exactly
    // one factory call. That is a further reason to unregister the factory before the test ends.
    std::promise<void> factoryEntered;
    std::promise<void> releaseFactory;
    auto release = releaseFactory.get_future().share();
    auto listener = std::make_shared<RecordingListener>(journal, "listener");
    auto service = std::make_shared<RecordingManagedService>(journal, "ms");
    auto factory = std::make_shared<RecordingFactory>(journal, "factory",
                                                      [&](Call const&)
                                                      {
                                                          factoryEntered.set_value();
                                                          release.wait();
                                                      });
    auto r1 = Register<ConfigurationListener>(listener, {});
    // The pid f~x serves twice: as this service's own pid and as instance x of factory f. One
    // update therefore reaches the listener, the service and the factory.
    auto r2 = Register<ManagedService>(service, PidProperty("f~x"));
    auto r3 = Register<ManagedServiceFactory>(factory, PidProperty("f"));

    auto future = admin->GetConfiguration("f~x")->Update(AnyMap{{"k", 1}});
    // Once this is ready, the worker is inside the factory's callback and stays there, so the next
    // check does not depend on timing.
    ASSERT_EQ(factoryEntered.get_future().wait_for(velatest::bound), std::future_status::ready);
    // A zero wait only polls. The listener and the service have been called by now, and the future
    // must still hold out for the factory.
    EXPECT_EQ(future.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "ready while the factory is still being called";
    releaseFactory.set_value();
    ASSERT_TRUE(Ready(future));
    // Not sorted, unlike in the tests with several services of one kind: the order between the
    // kinds is what is being checked.
    EXPECT_EQ(journal.Take(), (std::vector<Call>{{"listener", "CM_UPDATED", "f~x"},
                                                 {"ms", "Updated", "", AnyMap{{"k", 1}}},
                                                 {"factory", "Updated", "f~x", AnyMap{{"k", 1}}}}));
    // Before the hook's promises go: the admin's last calls at the framework's stop reach
    // whatever is still registered.
    r3.Unregister();
}

TEST_F(ManagedServiceTest, ExceptionsFromTheCallbacksReachNobody)
{
    struct Case
    {
        char const* what;
        std::function<void()> raise;
    } const cases[] = {
        {"std::runtime_error", [] { throw std::runtime_error("managed service failed"); }},
        {"something that is no std::exception", [] { throw 42; }},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        Journal local;
        auto throwing = std::make_shared<RecordingManagedService>(local, "a throwing ms",
                                                                  [&](Call const&) { c.raise(); });
        auto throwingFactory = std::make_shared<RecordingFactory>(local, "a throwing factory",
                                                                  [&](Call const&) { c.raise(); });
        // Shares the pid t~1 with the throwing service, so it shows whether delivery goes on after
        // an exception.
        auto after = std::make_shared<RecordingManagedService>(local, "z ms");
        auto r1 = Register<ManagedService>(throwing, PidProperty("t~1"));
        auto r2 = Register<ManagedServiceFactory>(throwingFactory, PidProperty("t"));
        auto r3 = Register<ManagedService>(after, PidProperty("t~1"));
        auto config = admin->GetConfiguration("t~1");
        auto updated = config->Update(AnyMap{{"k", 1}});
        ASSERT_TRUE(Ready(updated));
        // An exception stored in the future would come out here and not while waiting for it, so
        // readiness alone would prove too little.
        EXPECT_NO_THROW(updated.get());
        auto removed = config->SafeRemove();
        EXPECT_NO_THROW(removed->get());
        // The throwing recorders leave no entries, as their hook throws before the call is written
        // down. What remains is the update and the empty map that stands for the removal.
        EXPECT_EQ(local.All(), (std::vector<Call>{{"z ms", "Updated", "", AnyMap{{"k", 1}}},
                                                  {"z ms", "Updated", "", EmptyMap()}}))
            << "the others are still called";
        r1.Unregister();
        r2.Unregister();
        r3.Unregister();
    }
}

// Configuration Admin's last calls when it goes: at its bundle's stop, or, while someone still
// holds the admin, when that last pointer is released; always on the thread that lets it go.
TEST_F(ManagedServiceTest, WhenTheAdminGoesItsManagedServicesHearOnThatThread)
{
    for (bool const holdAdmin : {false, true})
    {
        SCOPED_TRACE(holdAdmin ? "a user holds the admin" : "nobody holds the admin");
        Journal local;
        auto updated = std::make_shared<RecordingManagedService>(local, "ms updated");
        auto never = std::make_shared<RecordingManagedService>(local, "ms never updated");
        auto factory = std::make_shared<RecordingFactory>(local, "factory");
        auto r1 = Register<ManagedService>(updated, PidProperty("sd.a"));
        auto r2 = Register<ManagedService>(never, PidProperty("sd.b"));
        auto r3 = Register<ManagedServiceFactory>(factory, PidProperty("sdf"));
        // These two are created but not updated. Their service and factory must hear nothing about
        // them, neither now nor when the admin goes.
        admin->GetConfiguration("sd.b");
        admin->GetConfiguration("sdf~2");
        ASSERT_TRUE(Ready(admin->GetConfiguration("sd.a")->Update(AnyMap{{"k", 1}})));
        ASSERT_TRUE(Ready(admin->GetConfiguration("sdf~1")->Update(AnyMap{{"k", 2}})));
        // Two calls, for sd.a and sdf~1. Taking them also clears the journal, so what is read
        // later comes from the shutdown alone.
        ASSERT_EQ(local.Take().size(), 2u);

        std::shared_ptr<ConfigurationAdmin> held = holdAdmin ? admin : nullptr;
        // The fixture's own pointer must go before the stop. Otherwise it would keep the admin
        // alive, and the run in which nobody holds it would test the same case as the other.
        admin.reset();
        cmBundle.Stop();
        if (holdAdmin)
        {
            EXPECT_TRUE(local.Take().empty()) << "nothing while the admin is still held";
            // Releases the last pointer, and the final calls are made within this statement, on
            // this thread. That is why the journal can be read straight afterwards without a
            // flush.
            held.reset();
        }
        auto const calls = local.Take();
        // What looks like a removal to the services leaves out sd.b and sdf~2, which never had
        // properties. Managed services come before factories here too.
        EXPECT_EQ(calls, (std::vector<Call>{{"ms updated", "Updated", "", EmptyMap()},
                                            {"factory", "Removed", "sdf~1"}}));
        for (auto const& call : calls)
        {
            EXPECT_EQ(call.thread, std::this_thread::get_id()) << call;
        }
        r1.Unregister();
        r2.Unregister();
        r3.Unregister();
        // The next run needs a running admin and a valid pointer in the fixture, both of which
        // this one gave up.
        StartAdmin();
    }
}

// Our Configuration Admin's own warnings (the library's logs to a log service instead, so this
// holds only for ours): a callback that throws is one line on std::clog, with the exception's
// text, while the framework log is on, and nothing while it is off.
#if defined(VELA_OWN_CPPMICROSERVICES)
TEST(ConfigurationAdminLog, AThrowingCallbackIsOneLineWhileTheFrameworkLogIsOn)
{
    for (bool const log : {true, false})
    {
        SCOPED_TRACE(log ? "the framework log on" : "the framework log off");
        // Outlives the inner block, so the framework has stopped and been destroyed before the
        // text is read, and output from its start and stop is captured too.
        velatest::ClogCapture logged;
        {
            auto framework = cppmicroservices::FrameworkFactory().NewFramework(
                cppmicroservices::FrameworkConfiguration{
                    {cppmicroservices::Constants::FRAMEWORK_LOG, log}});
            framework.Start();
            auto context = framework.GetBundleContext();
            ASSERT_EQ(
                compendiumsetup::startBundles(context, {VELA_CONFIGURATION_ADMIN_BUNDLE}).size(),
                1u);
            auto admin = context.GetService(context.GetServiceReference<ConfigurationAdmin>());
            ASSERT_TRUE(admin);
            Journal local;
            auto throwing = std::make_shared<RecordingManagedService>(
                local, "ms",
                [](Call const&) { throw std::runtime_error("managed service failed"); });
            auto registration =
                context.RegisterService<ManagedService>(throwing, PidProperty("t~1"));
            ASSERT_TRUE(Ready(admin->GetConfiguration("t~1")->Update(AnyMap{{"k", 1}})));
            // Must come before the admin is released: a service still registered then would get
            // the last call with empty properties, and its hook would throw once more.
            registration.Unregister();
            admin.reset();
            framework.Stop();
            framework.WaitForStop(velatest::bound);
        }
        std::string const line = "ConfigurationAdmin error: the ManagedService for pid t~1 failed "
                                 "in Updated for t~1: managed service failed\n";
        if (log)
        {
            // Searches for the line, because the framework may write lines of its own while its
            // log is on. With the log off, the comparison is with the whole text.
            EXPECT_NE(logged.text.str().find(line), std::string::npos) << logged.text.str();
        }
        else
        {
            EXPECT_EQ(logged.text.str(), "");
        }
    }
}
#endif

} // namespace
