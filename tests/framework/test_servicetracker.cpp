// ServiceTracker through the public API: what each criterion tracks, the customizer's calls as
// services come, change and go, the tracking count, the best service, waiting for a service,
// tracked types other than the service, closing from a callback, errors, and trackers used from
// several threads.
#include "TrackerFixture.h"

#include "cppmicroservices/IllegalStateException.h"
#include "cppmicroservices/LDAPFilter.h"
#include "cppmicroservices/ServiceException.h"
#include "cppmicroservices/ServiceFactory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <stdexcept>
#include <thread>

namespace
{
using namespace cppmicroservices;
using velatest::bound;
using velatest::Numbered;
using velatest::NumberedImpl;
using velatest::NumberOf;
using velatest::Recorder;
using velatest::TrackerTest;

using Registrations = std::map<int, ServiceRegistration<Numbered>>;
using MakeTracker = std::function<std::unique_ptr<ServiceTracker<Numbered>>(
    BundleContext const&, Registrations const&, Recorder*)>;

// One row of the criterion table. Both expectations are compared as whole strings, so the order of
// the calls counts as well as their kind: "A1 A2" would not pass for "A2 A1".
struct CriterionCase
{
    char const* name;
    // Gets the registrations because a tracker on a reference needs a service that is already
    // registered; the other cases ignore them.
    MakeTracker make;
    // The calls at Open (services 1 to 3 registered), then when services 4 and 5 come.
    char const* atOpen;
    char const* later;
};

// GoogleTest finds this overload through the argument's namespace, so it has to stay in the
// namespace of CriterionCase. Without it a failing case is printed as raw bytes.
void PrintTo(CriterionCase const& c, std::ostream* os)
{
    *os << c.name;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one TrackerTest already has.
class TrackerCriterion : public TrackerTest, public ::testing::WithParamInterface<CriterionCase>
{
};

// Services 1 (mode a, ranking 0), 2 (mode b, ranking 5) and 3 (mode a, registered as Unrelated
// only) are there at Open; then 4 (mode a) and 5 (mode b) come.
TEST_P(TrackerCriterion, TracksWhatItsCriterionSelects)
{
    // Keyed by service number, so that a case can pick a registration with at(2). Service 2 must
    // be in the map before make runs, or at throws.
    Registrations regs;
    regs[1] = Register(1, {{"mode", std::string("a")}});
    regs[2] = Register(2, {{"mode", std::string("b")}, {Constants::SERVICE_RANKING, 5}});
    // The object is a NumberedImpl, yet it is published under Unrelated alone. Its mode a makes
    // "(mode=a)" select it, which lets the ByFilter case show that the type is checked too.
    auto unrelated = context.RegisterService<velatest::Unrelated>(
        std::make_shared<NumberedImpl>(3), {{"n", 3}, {"mode", std::string("a")}});
    // The tracker gets a plain pointer to the recorder, so the recorder is declared first and is
    // destroyed last.
    Recorder recorder(context);
    auto tracker = GetParam().make(context, regs, &recorder);
    tracker->Open();
    // Take also empties the record, so the second comparison sees just the calls made for services
    // 4 and 5.
    EXPECT_EQ(recorder.Take(), GetParam().atOpen);
    regs[4] = Register(4, {{"mode", std::string("a")}});
    regs[5] = Register(5, {{"mode", std::string("b")}});
    EXPECT_EQ(recorder.Take(), GetParam().later);
}

// The last argument names each test after its case, so the names must be unique and fit for a test
// name, without spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Criteria, TrackerCriterion,
    ::testing::Values(
        // Open adds the services there are best first: highest ranking, then lowest id.
        CriterionCase{"ByInterface",
                      [](auto const& c, auto const&, auto* r)
                      { return std::make_unique<ServiceTracker<Numbered>>(c, r); },
                      "A2 A1", "A4 A5"},
        CriterionCase{"ByInterfaceName",
                      [](auto const& c, auto const&, auto* r) {
                          // Naming the interface by its id string has to select the same services
                          // as naming it by type, hence the same expectations as the case above.
                          return std::make_unique<ServiceTracker<Numbered>>(
                              c, us_service_interface_iid<Numbered>(), r);
                      },
                      "A2 A1", "A4 A5"},
        // A service the filter selects that is not a Numbered is left out.
        CriterionCase{"ByFilter",
                      [](auto const& c, auto const&, auto* r) {
                          // The filter matches 1 and 3 at Open, and 3 is dropped for its type,
                          // which leaves "A1". Of the later two, 4 has mode a and 5 has mode b,
                          // which leaves "A4".
                          return std::make_unique<ServiceTracker<Numbered>>(
                              c, LDAPFilter("(mode=a)"), r);
                      },
                      "A1", "A4"},
        CriterionCase{"ByReference",
                      [](auto const& c, auto const& regs, auto* r) {
                          // A tracker on a reference follows that one service, so the arrival of 4
                          // and 5 causes no call. The map is const here, which rules out
                          // operator[].
                          return std::make_unique<ServiceTracker<Numbered>>(
                              c, regs.at(2).GetReference(), r);
                      },
                      "A2", ""},
        CriterionCase{"ByAnInterfaceNoServiceHas",
                      [](auto const& c, auto const&, auto* r)
                      { return std::make_unique<ServiceTracker<Numbered>>(c, "nothing::Here", r); },
                      "", ""}),
    [](auto const& info) { return std::string(info.param.name); });

// One row of the life table: steps to run on a tracker, then the calls and the state they must
// leave behind.
struct LifeCase
{
    char const* name;
    // Runs with service 1 registered and the tracker (on "(mode=a)") open.
    std::function<void(ServiceRegistration<Numbered>&, ServiceTracker<Numbered>&, Recorder&)> step;
    char const* calls;
    // Reads -1 while the tracker is not open. Opening starts it at 0, and each service added,
    // modified or removed while tracked raises it by one; an offer that AddingService refuses does
    // not.
    int trackingCount;
    int size;
};

void PrintTo(LifeCase const& c, std::ostream* os)
{
    *os << c.name;
}

// A fixture of its own, because the parameter type belongs to the fixture and LifeCase differs
// from CriterionCase.
class TrackedServiceLife : public TrackerTest, public ::testing::WithParamInterface<LifeCase>
{
};

TEST_P(TrackedServiceLife, CallsTheCustomizerAndCountsEachChange)
{
    // Registered before the step runs, so that Open itself has to find the service instead of
    // hearing of it through an event.
    auto reg = Register(1, {{"mode", std::string("a")}});
    Recorder recorder(context);
    // Left closed here: each step calls Open itself, which lets the first case look at a tracker
    // that was never opened.
    ServiceTracker<Numbered> tracker(context, LDAPFilter("(mode=a)"), &recorder);
    GetParam().step(reg, tracker, recorder);
    EXPECT_EQ(recorder.Take(), GetParam().calls);
    EXPECT_EQ(tracker.GetTrackingCount(), GetParam().trackingCount);
    EXPECT_EQ(tracker.Size(), GetParam().size);
    // IsEmpty must agree with Size in every state, including before Open and after Close.
    EXPECT_EQ(tracker.IsEmpty(), GetParam().size == 0);
}

// SetProperties replaces the whole set of properties, so the number has to be given again with
// each new mode; otherwise the service would lose its "n".
ServiceProperties Mode(char const* mode, int n = 1)
{
    return {{"n", n}, {"mode", std::string(mode)}};
}

INSTANTIATE_TEST_SUITE_P(
    Steps, TrackedServiceLife,
    ::testing::Values(
        LifeCase{"NotOpened", [](auto&, auto&, auto&) {}, "", -1, 0},
        LifeCase{"Opened", [](auto&, auto& t, auto&) { t.Open(); }, "A1", 1, 1},
        LifeCase{"OpenedTwice",
                 [](auto&, auto& t, auto&)
                 {
                     t.Open();
                     // Opening an open tracker changes nothing. A second pass would show as
                     // another A1 or as a count of 2.
                     t.Open();
                 },
                 "A1", 1, 1},
        LifeCase{"ModifiedWhileMatching",
                 [](auto& reg, auto& t, auto&)
                 {
                     t.Open();
                     // The service matched before and matches after, so this is a modification:
                     // one for the add and one for the change make a count of 2.
                     reg.SetProperties(Mode("a"));
                 },
                 "A1 M1", 2, 1},
        LifeCase{"ModifiedToMatchNoMore",
                 [](auto& reg, auto& t, auto&)
                 {
                     t.Open();
                     // The service is still registered but has left the filter. The customizer
                     // hears of that as a removal, not as M1, and the removal counts like any
                     // other change.
                     reg.SetProperties(Mode("b"));
                 },
                 "A1 R1", 2, 0},
        LifeCase{"ModifiedToMatchAgain",
                 [](auto& reg, auto& t, auto&)
                 {
                     t.Open();
                     reg.SetProperties(Mode("b"));
                     // Coming back into the filter is a new add, not a modification, since nothing
                     // was tracked in between. Add, removal and add make 3.
                     reg.SetProperties(Mode("a"));
                 },
                 "A1 R1 A1", 3, 1},
        LifeCase{"Unregistered",
                 [](auto& reg, auto& t, auto&)
                 {
                     t.Open();
                     // Leaves the same trace as a change that ends the match: R1, a count of 2 and
                     // nothing tracked.
                     reg.Unregister();
                 },
                 "A1 R1", 2, 0},
        // Remove stops tracking until the service's next change brings it back.
        LifeCase{"RemovedThenModified",
                 [](auto& reg, auto& t, auto&)
                 {
                     t.Open();
                     t.Remove(reg.GetReference());
                     // The mode is a before and after; the call itself is the change that offers
                     // the service again. It arrives as A1 because Remove had ended the tracking.
                     reg.SetProperties(Mode("a"));
                 },
                 "A1 R1 A1", 3, 1},
        // A service AddingService refuses is not tracked, and is offered again when it changes.
        LifeCase{"RefusedThenModified",
                 [](auto& reg, auto& t, auto& r)
                 {
                     // Must be filled before Open, which offers service 1 at once. The two A1 are
                     // two offers; neither leads to tracking, so count and size both stay 0.
                     r.refused.insert(1);
                     t.Open();
                     reg.SetProperties(Mode("a"));
                 },
                 "A1 A1", 0, 0},
        LifeCase{"Closed",
                 [](auto&, auto& t, auto&)
                 {
                     t.Open();
                     // Close hands back what is tracked before the tracker counts as closed, so R1
                     // is recorded although the count ends at -1.
                     t.Close();
                 },
                 "A1 R1", -1, 0},
        LifeCase{"ClosedTwice",
                 [](auto&, auto& t, auto&)
                 {
                     t.Open();
                     t.Close();
                     // The second Close finds nothing to hand back, so there is no second R1.
                     t.Close();
                 },
                 "A1 R1", -1, 0},
        LifeCase{"ClosedThenModified",
                 [](auto& reg, auto& t, auto&)
                 {
                     t.Open();
                     t.Close();
                     // A closed tracker no longer hears of changes: neither M1 nor a new A1
                     // follows.
                     reg.SetProperties(Mode("a"));
                 },
                 "A1 R1", -1, 0},
        // Each opening counts from zero.
        LifeCase{"ReopenedAfterChanges",
                 [](auto& reg, auto& t, auto&)
                 {
                     t.Open();
                     reg.SetProperties(Mode("a"));
                     t.Close();
                     // The count had reached 2 before Close. The new opening adds service 1 once
                     // and so ends at 1, not at 3 or more.
                     t.Open();
                 },
                 "A1 M1 R1 A1", 1, 1}),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(TrackerTest, ClosingRemovesEveryTrackedServiceInNoParticularOrder)
{
    auto one = Register(1);
    auto two = Register(2);
    Recorder recorder(context);
    ServiceTracker<Numbered> tracker(context, &recorder);
    tracker.Open();
    // Drops the two adds, so that the comparison below is about the removals alone.
    recorder.Take();
    tracker.Close();
    // A multiset ignores the order but keeps duplicates, so a service removed twice would still
    // fail the comparison.
    EXPECT_EQ(recorder.TakeUnordered(), (std::multiset<std::string>{"R1", "R2"}));
    EXPECT_TRUE(tracker.GetServiceReferences().empty());
}

TEST_F(TrackerTest, TheBestServiceHasTheHighestRankingThenTheLowestId)
{
    ServiceTracker<Numbered> tracker(context);
    tracker.Open();
    // With nothing tracked the two getters differ: asking for the reference throws, while asking
    // for the service returns null. Callers of GetService have to test the result.
    EXPECT_THROW(tracker.GetServiceReference(), ServiceException);
    EXPECT_EQ(tracker.GetService(), nullptr);

    auto first = Register(1);
    auto second = Register(2);
    // Neither service was given a ranking, so they tie and the lower id decides, which belongs to
    // the service registered first.
    EXPECT_EQ(NumberOf(tracker.GetServiceReference()), 1);
    EXPECT_EQ(tracker.GetService()->Number(), 1);

    // The best service has just been read twice, so an answer remembered from then would show up
    // here as 1. A change of ranking has to make the tracker choose anew.
    second.SetProperties({{"n", 2}, {Constants::SERVICE_RANKING, 3}});
    EXPECT_EQ(NumberOf(tracker.GetServiceReference()), 2);
    EXPECT_EQ(tracker.GetService()->Number(), 2);

    // Losing the best service must bring back the next one, not null.
    second.Unregister();
    EXPECT_EQ(tracker.GetService()->Number(), 1);
}

TEST_F(TrackerTest, ListsWhatItTracks)
{
    Registrations regs;
    for (int n : {1, 2, 3})
    {
        regs[n] = Register(n);
    }
    ServiceTracker<Numbered> tracker(context);
    tracker.Open();

    // Collected into a set because the order in which references are listed is not part of what is
    // tested.
    std::set<int> numbers;
    for (auto const& ref : tracker.GetServiceReferences())
    {
        numbers.insert(NumberOf(ref));
        // Pairs each reference with its own object; comparing the two sets alone would miss
        // objects swapped between references.
        EXPECT_EQ(tracker.GetService(ref)->Number(), NumberOf(ref));
    }
    EXPECT_EQ(numbers, (std::set<int>{1, 2, 3}));

    std::set<int> objects;
    for (auto const& s : tracker.GetServices())
    {
        objects.insert(s->Number());
    }
    EXPECT_EQ(objects, numbers);

    // GetTracked adds to the map it is given.
    ServiceTracker<Numbered>::TrackingMap map;
    // The tracker is open and takes up service 9 too, but loses it again at Unregister. By the
    // time of GetTracked the entry can only come from the map itself: 1 already there plus 3
    // tracked makes 4. The reference stays usable as a key after its service is gone.
    auto other = Register(9);
    map[other.GetReference()] = nullptr;
    other.Unregister();
    tracker.GetTracked(map);
    EXPECT_EQ(map.size(), 4u);
    EXPECT_EQ(map.at(regs[2].GetReference())->Number(), 2);

    // An empty reference is simply not tracked: the answer is null, not an exception.
    EXPECT_EQ(tracker.GetService(ServiceReference<Numbered>()), nullptr);
}

TEST_F(TrackerTest, ATrackedServiceIsLetGoWhenItIsNoLongerTracked)
{
    // Counts the objects the factory makes and gets back.
    struct Counting : ServiceFactory
    {
        InterfaceMapConstPtr GetService(Bundle const&, ServiceRegistrationBase const&) override
        {
            ++got;
            return MakeInterfaceMap<Numbered>(std::make_shared<NumberedImpl>(1));
        }
        void UngetService(Bundle const&, ServiceRegistrationBase const&,
                          InterfaceMapConstPtr const&) override
        {
            ++ungot;
        }
        int got = 0;
        int ungot = 0;
    };
    auto factory = std::make_shared<Counting>();
    // The cast picks the overload of RegisterService that takes a factory. The framework then asks
    // the factory for the object instead of handing out the factory itself.
    auto reg = context.RegisterService<Numbered>(std::static_pointer_cast<ServiceFactory>(factory),
                                                 {{"n", 1}});
    ServiceTracker<Numbered> tracker(context);
    tracker.Open();
    // Without a customizer the tracker gets the service itself as soon as it starts to track it,
    // so the factory is asked during Open and not at the first GetService.
    EXPECT_EQ(factory->got, 1);
    EXPECT_EQ(reg.GetReference().GetUsingBundles().size(), 1u);
    tracker.Close();
    // The factory is told only when the last holder in the bundle lets go, so a reference still
    // kept by the tracker after Close would leave this at 0.
    EXPECT_EQ(factory->ungot, 1);
    EXPECT_TRUE(reg.GetReference().GetUsingBundles().empty());
}

TEST_F(TrackerTest, WaitForServiceReturnsATrackedServiceAtOnce)
{
    auto reg = Register(1);
    ServiceTracker<Numbered> tracker(context);
    tracker.Open();
    EXPECT_EQ(tracker.WaitForService()->Number(), 1);
    // A time limit this short is enough because a tracked service is returned without waiting.
    EXPECT_EQ(tracker.WaitForService(std::chrono::milliseconds(1))->Number(), 1);
}

TEST_F(TrackerTest, WaitForServiceWaitsForARegistration)
{
    ServiceTracker<Numbered> tracker(context);
    tracker.Open();
    for (bool bounded : {false, true})
    {
        SCOPED_TRACE(bounded ? "with a time limit" : "without a time limit");
        // The async policy gives the call its own thread. With a deferred one it would not run
        // before get, and wait_for could not report ready.
        auto waiter = std::async(
            std::launch::async,
            [&] { return bounded ? tracker.WaitForService(bound) : tracker.WaitForService(); });
        // May happen before or after the waiter has begun to wait. Both orders must end with
        // service 7, so no sleep is needed here.
        auto reg = Register(7);
        ASSERT_EQ(waiter.wait_for(bound), std::future_status::ready);
        auto service = waiter.get();
        ASSERT_NE(service, nullptr);
        EXPECT_EQ(service->Number(), 7);
        // Empties the tracker for the next round; otherwise the second waiter would find service 7
        // at once and the time limit would go untested.
        reg.Unregister();
    }
}

TEST_F(TrackerTest, WaitForServiceEndsWithoutAService)
{
    ServiceTracker<Numbered> notOpened(context);
    // Called without a time limit on purpose: a tracker that is not open has nothing to wait for
    // and must answer at once.
    EXPECT_EQ(notOpened.WaitForService(), nullptr);

    ServiceTracker<Numbered> tracker(context);
    tracker.Open();
    // Running out of time is an ordinary result, reported as null. A negative limit is a wrong
    // argument and throws.
    EXPECT_EQ(tracker.WaitForService(std::chrono::milliseconds(20)), nullptr);
    EXPECT_THROW(tracker.WaitForService(std::chrono::milliseconds(-1)), std::invalid_argument);

    // Closing wakes a waiter.
    auto waiter = std::async(std::launch::async, [&] { return tracker.WaitForService(); });
    // Close may also come before the waiter has started. It then finds a closed tracker and
    // returns null as notOpened does, so the check holds either way.
    tracker.Close();
    ASSERT_EQ(waiter.wait_for(bound), std::future_status::ready);
    EXPECT_EQ(waiter.get(), nullptr);
}

TEST_F(TrackerTest, WaitForServiceFailsWhenTheContextEnds)
{
    ServiceTracker<Numbered> tracker(context);
    tracker.Open();
    auto waiter = std::async(std::launch::async, [&] { return tracker.WaitForService(); });
    framework.Stop();
    ASSERT_EQ(waiter.wait_for(bound), std::future_status::ready);
    // "The bundle context became null." while it waited, "... cannot be null." if it had not
    // begun to wait yet.
    EXPECT_THROW(waiter.get(), std::logic_error);
    // Makes sure the stop is complete, so that the next call meets an ended context from the
    // start.
    framework.WaitForStop(bound);
    // The tracker was never closed, so it does not return null like a closed one: an open tracker
    // whose context has ended reports an error.
    EXPECT_THROW(tracker.WaitForService(), std::logic_error);
}

// Tracks each service as its number, in an object of its own.
struct Wrapped
{
    int n = 0;
};

class Wrapping : public ServiceTrackerCustomizer<Numbered, Wrapped>
{
public:
    std::shared_ptr<Wrapped> AddingService(ServiceReference<Numbered> const& ref) override
    {
        return std::make_shared<Wrapped>(Wrapped{NumberOf(ref)});
    }
    void ModifiedService(ServiceReference<Numbered> const&,
                         std::shared_ptr<Wrapped> const& w) override
    {
        // Changes the object in place. The tracker holds the same one through its shared pointer,
        // so the new value shows in GetService without a new add.
        ++w->n;
    }
    // Nothing to give back, because AddingService reads only the reference and never gets the
    // service.
    void RemovedService(ServiceReference<Numbered> const&, std::shared_ptr<Wrapped> const&) override
    {
    }
};

TEST_F(TrackerTest, ACustomizerTracksAnotherTypeThanTheService)
{
    auto reg = Register(4);
    Wrapping wrapping;
    ServiceTracker<Numbered, Wrapped> tracker(context, &wrapping);
    tracker.Open();
    EXPECT_EQ(tracker.GetService()->n, 4);
    reg.SetProperties({{"n", 4}});
    // The property n is 4 as before, so 5 can only come from ModifiedService raising the tracked
    // object by one. A service added anew would read 4.
    EXPECT_EQ(tracker.GetService(reg.GetReference())->n, 5);
}

TEST_F(TrackerTest, AnotherTrackedTypeWithoutACustomizerFailsAtOpen)
{
    // Has to be there before Open: it is the service whose adding makes Open throw.
    auto reg = Register(1);
    ServiceTracker<Numbered, Wrapped> tracker(context);
    try
    {
        tracker.Open();
        // FAIL also leaves the test, so the checks at the end run only after the expected
        // exception.
        FAIL() << "Open did not throw";
    }
    catch (std::runtime_error const& e)
    {
        EXPECT_STREQ(e.what(), "A custom ServiceTrackerCustomizer instance is required for "
                               "custom tracked objects.");
    }
    // It is open nonetheless, and tracks nothing.
    auto later = Register(2);
    // Neither the service that made Open fail nor the one registered afterwards is tracked. A
    // count of 0 instead of -1 is what shows the tracker as open.
    EXPECT_EQ(tracker.Size(), 0);
    EXPECT_EQ(tracker.GetTrackingCount(), 0);
}

TEST_F(TrackerTest, AnUntypedTrackerTracksInterfaceMaps)
{
    auto reg = Register(3);
    // With void there is no service type to select by, so the criterion has to come from a filter.
    ServiceTracker<void> tracker(context, LDAPFilter("(n=3)"));
    tracker.Open();
    auto map = tracker.GetService();
    ASSERT_NE(map, nullptr);
    // The tracked object is the map from interface id to implementation, so a user looks the
    // interface up by its id.
    EXPECT_EQ(map->count(us_service_interface_iid<Numbered>()), 1u);

    // And any other type, with a customizer.
    struct Ids : ServiceTrackerCustomizer<void, std::string>
    {
        std::shared_ptr<std::string> AddingService(ServiceReferenceU const& ref) override
        {
            return std::make_shared<std::string>(std::to_string(NumberOf(ref)));
        }
        void ModifiedService(ServiceReferenceU const&, std::shared_ptr<std::string> const&) override
        {
        }
        void RemovedService(ServiceReferenceU const&, std::shared_ptr<std::string> const&) override
        {
        }
    } ids;
    // "(n=*)" matches any service that has the property n, whatever its value; here that is
    // service 3.
    ServiceTracker<void, std::string> named(context, LDAPFilter("(n=*)"), &ids);
    named.Open();
    EXPECT_EQ(*named.GetService(), "3");
}

// A tracker that is its own customizer: it tracks each service's number.
class NumberTracker : public ServiceTracker<Numbered, int>
{
public:
    explicit NumberTracker(BundleContext const& c) : ServiceTracker<Numbered, int>(c) {}
    // Close has to run here and not just in the base class. Once this destructor is done, the
    // object is no longer a NumberTracker: virtual calls would miss the RemovedService below, and
    // the removed list would be gone.
    ~NumberTracker() override { Close(); }

    std::vector<int> removed;

protected:
    std::shared_ptr<int> AddingService(ServiceReference<Numbered> const& ref) override
    {
        return std::make_shared<int>(NumberOf(ref));
    }
    // Receives the tracked object, here the number, and not the service. ModifiedService is left
    // to the base class.
    void RemovedService(ServiceReference<Numbered> const&, std::shared_ptr<int> const& n) override
    {
        removed.push_back(*n);
    }
};

TEST_F(TrackerTest, ASubclassIsItsOwnCustomizer)
{
    auto reg = Register(6);
    NumberTracker tracker(context);
    tracker.Open();
    EXPECT_EQ(*tracker.GetService(), 6);
    reg.Unregister();
    EXPECT_EQ(tracker.removed, std::vector<int>{6});
}

TEST_F(TrackerTest, ClosingFromACallbackOfOpenEndsTheOpening)
{
    // Both services have equal ranking, so Open starts with this one, the lower id, and the
    // callback fires for it.
    auto reg = Register(1);
    auto second = Register(2);
    Recorder recorder(context);
    ServiceTracker<Numbered> tracker(context, &recorder);
    recorder.onAdding = [&]
    {
        recorder.onAdding = nullptr;
        tracker.Close();
    };
    tracker.Open();
    // The service being added when it closed is handed back at once; the next is never added.
    EXPECT_EQ(recorder.Take(), "A1 R1");
    // Open was still running when Close was called, and must not mark the tracker as open again on
    // its way out.
    EXPECT_EQ(tracker.GetTrackingCount(), -1);
    EXPECT_TRUE(tracker.IsEmpty());
}

TEST_F(TrackerTest, RefusesWhatItCannotTrack)
{
    auto expectMessage = [](auto const& call, char const* prefix)
    {
        try
        {
            call();
            ADD_FAILURE() << "no exception";
        }
        catch (std::invalid_argument const& e)
        {
            // Searching backwards from position 0 can match only at the very start, so the result
            // is 0 when the message begins with the prefix and npos otherwise.
            EXPECT_EQ(std::string(e.what()).rfind(prefix, 0), 0u) << e.what();
        }
    };
    BundleContext invalid;
    // With a filter the context is already needed in the constructor, so the error comes before
    // any Open.
    expectMessage([&] { ServiceTracker<Numbered> t(invalid, LDAPFilter("(n=1)")); },
                  "The bundle context cannot be null.");
    // The ')' cannot be part of an interface name used for selecting services, and the constructor
    // reports it. The std::string picks the constructor that takes a name.
    expectMessage([&] { ServiceTracker<Numbered> t(context, std::string("a)b")); },
                  "unexpected std::invalid_argument exception: ");
    // A tracker of void with neither filter, name nor reference has nothing to select by.
    EXPECT_THROW(ServiceTracker<void> t(context), ServiceException);

    // An invalid context is found out when the tracker opens.
    ServiceTracker<Numbered> byInterface(invalid);
    EXPECT_THROW(byInterface.Open(), IllegalStateException);
    ServiceTracker<Numbered> byName(invalid, std::string("x"));
    EXPECT_THROW(byName.Open(), IllegalStateException);
}

TEST_F(TrackerTest, ATrackerOfAStoppedFrameworkKeepsWhatItTrackedUntilClosed)
{
    auto reg = Register(1);
    Recorder recorder(context);
    ServiceTracker<Numbered> tracker(context, &recorder);
    tracker.Open();
    framework.Stop();
    framework.WaitForStop(bound);
    // Stopping the framework causes no R1; the tracked service stays in the tracker until Close
    // hands it back.
    EXPECT_EQ(recorder.Take(), "A1");
    EXPECT_EQ(tracker.Size(), 1);
    tracker.Close();
    EXPECT_EQ(recorder.Take(), "R1");
    // The tracker is closed properly, but opening needs a valid context and this one has ended for
    // good.
    EXPECT_THROW(tracker.Open(), IllegalStateException);
}

TEST_F(TrackerTest, ServicesComingAndGoingOnManyThreadsAreTrackedExactly)
{
    constexpr int threads = 4;
    constexpr int perThread = 100;
    // The customizer is called on the threads that register and unregister, so the counters are
    // atomic.
    std::atomic<int> added{0};
    std::atomic<int> removed{0};
    struct Counting : ServiceTrackerCustomizer<Numbered>
    {
        BundleContext context;
        std::atomic<int>* added;
        std::atomic<int>* removed;
        std::shared_ptr<Numbered> AddingService(ServiceReference<Numbered> const& ref) override
        {
            ++*added;
            // The result is the tracked object; a null would be a refusal, and the final Size
            // would fall short.
            return context.GetService(ref);
        }
        void ModifiedService(ServiceReference<Numbered> const&,
                             std::shared_ptr<Numbered> const&) override
        {
        }
        void RemovedService(ServiceReference<Numbered> const&,
                            std::shared_ptr<Numbered> const&) override
        {
            ++*removed;
        }
    } counting;
    // All three members must be set before Open, since AddingService uses them from the first
    // service on.
    counting.context = context;
    counting.added = &added;
    counting.removed = &removed;

    ServiceTracker<Numbered> tracker(context, &counting);
    tracker.Open();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
    {
        workers.emplace_back(
            [&, t]
            {
                // Each thread keeps every other one of its services.
                for (int i = 0; i < perThread; ++i)
                {
                    // Gives each thread a range of its own: thread 1 at i = 5 registers number
                    // 105. The service stays registered when reg goes out of scope.
                    auto reg = Register(t * perThread + i);
                    if (i % 2 == 0)
                    {
                        reg.Unregister();
                    }
                    else
                    {
                        // Lets changes run alongside adds on other threads. A change mistaken for
                        // a new service would push the number of adds above 400.
                        reg.SetProperties({{"n", t * perThread + i}, {"kept", true}});
                    }
                }
            });
    }
    for (auto& w : workers)
    {
        w.join();
    }
    // 4 threads with 100 services each make 400 adds. Half of them, 200, stay, and the other 200
    // must have been removed exactly once.
    int const kept = threads * perThread / 2;
    EXPECT_EQ(tracker.Size(), kept);
    EXPECT_EQ(added.load(), threads * perThread);
    EXPECT_EQ(removed.load(), threads * perThread - kept);
    EXPECT_EQ(static_cast<int>(context.GetServiceReferences<Numbered>().size()), kept);
}

TEST_F(TrackerTest, NoCustomizerCallFollowsCloseWhileOtherThreadsRegister)
{
    std::atomic<bool> closed{false};
    std::atomic<int> added{0};
    std::atomic<int> late{0};
    std::promise<void> busy;
    Recorder recorder(context);
    recorder.onAdding = [&]
    {
        // The flag is set after Close has returned, so a call that sees it has begun too late.
        if (closed)
        {
            ++late;
        }
        // Just one call can see the value 50, even with several threads counting. That matters
        // because a promise may be set only once.
        if (++added == 50)
        {
            busy.set_value();
        }
    };
    ServiceTracker<Numbered> tracker(context, &recorder);
    tracker.Open();
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < 3; ++t)
    {
        workers.emplace_back(
            [&, t]
            {
                for (int i = 0; !stop; ++i)
                {
                    // The offset keeps the numbers of the threads apart: thread 2 at i = 7
                    // registers 2000007.
                    Register(t * 1000000 + i).Unregister();
                }
            });
    }
    // Waits for 50 adds, so that Close meets threads in the middle of registering and not before
    // they have started.
    EXPECT_EQ(busy.get_future().wait_for(bound), std::future_status::ready);
    tracker.Close();
    // Set only after Close has returned: calls still running during Close are allowed. The workers
    // are stopped after this, so that registrations can still follow the closing.
    closed = true;
    stop = true;
    for (auto& w : workers)
    {
        w.join();
    }
    EXPECT_EQ(late.load(), 0);
}

} // namespace
