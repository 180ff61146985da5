// BundleTracker through the public API: which calls a state mask gives through a bundle's life,
// the bundles there are at Open, counts, lookups, Remove and Close, tracked types other than the
// Bundle, and bundles started and stopped on several threads.
#include "StartedFramework.h"

#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/BundleEvent.h"
#include "cppmicroservices/BundleTracker.h"
#include "cppmicroservices/Framework.h"
#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/FrameworkFactory.h"
#include "cppmicroservices/IllegalStateException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace cppmicroservices;
using Mask = BundleTracker<>::BundleStateMaskType;

std::string const bundlePath = FWTEST_BUNDLE_PATH;
// The tests count on two bundles in this file and one in the file above;
// OpenTracksTheBundlesInTheMaskedStatesThere asserts the 2 before it indexes the result.
std::string const twoBundlesPath = std::string(FWTEST_VARIANTS_DIR) + "/two_bundles.so";

// Checked while compiling: CreateStateMask gives a constant, and the mask is the bitwise OR of the
// states, so the tests may write masks either way.
static_assert(BundleTracker<>::CreateStateMask(Bundle::STATE_ACTIVE, Bundle::STATE_STARTING) ==
              (Bundle::STATE_ACTIVE | Bundle::STATE_STARTING));

// "STARTED", or "-" for the default event of Open and Close.
std::string EventName(BundleEvent const& event)
{
    // A default event converts to false. Remove hands one over too, so "R(-)" can come from Remove
    // or Close.
    if (!event)
    {
        return "-";
    }
    std::ostringstream text;
    text << event.GetType();
    return text.str();
}

// Writes each call of the test bundles (not the system bundle) as A, M or R with the event
// that caused it: "A(INSTALLED)".
class BundleRecorder : public BundleTrackerCustomizer<>
{
public:
    std::optional<Bundle> AddingBundle(Bundle const& bundle, BundleEvent const& event) override
    {
        // Written before the refusal is looked at, so a refused bundle still leaves an A in the
        // record.
        Write("A", bundle, event);
        if (refuse)
        {
            // With nothing returned the tracker keeps no entry for the bundle, so its next event
            // inside the mask comes here again and not to ModifiedBundle.
            return std::nullopt;
        }
        return bundle;
    }
    void ModifiedBundle(Bundle const& bundle, BundleEvent const& event, Bundle const&) override
    {
        Write("M", bundle, event);
    }
    void RemovedBundle(Bundle const& bundle, BundleEvent const& event, Bundle const&) override
    {
        Write("R", bundle, event);
    }

    // Swaps the record with an empty string under the lock, so each Take returns just the calls
    // made since the one before. That is how a test checks one step of a bundle's life at a time.
    std::string Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::string text;
        text.swap(calls);
        return text;
    }

    // Read without the mutex, so set it before the tracker is opened.
    bool refuse = false;

private:
    void Write(char const* what, Bundle const& bundle, BundleEvent const& event)
    {
        // The system bundle has id 0 and is ACTIVE while the framework runs. Without this return
        // the "Active" mask would record an "A(-)" at Open, and the text expected after the
        // install, which is empty, would not match.
        if (bundle.GetBundleId() == 0)
        {
            return;
        }
        std::lock_guard<std::mutex> lock(mutex);
        // The separator goes in front of a call when something is already recorded, so two calls
        // read "A(STARTING) M(STARTED)" with no space at either end.
        calls += (calls.empty() ? "" : " ") + std::string(what) + "(" + EventName(event) + ")";
    }

    std::mutex mutex;
    std::string calls;
};

using BundleTrackerTest = velatest::StartedFrameworkTest;

// One row of the mask test: a mask and the text Take must return after each of the four steps. A
// step in which the tracker makes no call has an empty text.
struct MaskCase
{
    char const* name;
    Mask mask;
    // The calls as the test bundle is installed, started, stopped and uninstalled.
    char const* install;
    char const* start;
    char const* stop;
    char const* uninstall;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name with a
// failure; without it the struct would be shown as raw bytes.
void PrintTo(MaskCase const& c, std::ostream* os)
{
    *os << c.name;
}

class BundleTrackerMask : public BundleTrackerTest, public ::testing::WithParamInterface<MaskCase>
{
};

// The tracker is opened before the install, so the bundle arrives with its INSTALLED event and not
// with Open's default one. Take is read straight after each step, so the test counts on the
// customizer being called before InstallBundles, Start, Stop and Uninstall return. With STARTING
// and ACTIVE in the mask, Start brings the bundle in (A) and then moves it within the mask (M),
// and Stop takes it out (R).
TEST_P(BundleTrackerMask, FollowsABundleThroughTheStatesOfItsMask)
{
    auto recorder = std::make_shared<BundleRecorder>();
    BundleTracker<> tracker(context, GetParam().mask, recorder);
    tracker.Open();
    Bundle bundle = context.InstallBundles(bundlePath).at(0);
    EXPECT_EQ(recorder->Take(), GetParam().install);
    bundle.Start();
    EXPECT_EQ(recorder->Take(), GetParam().start);
    bundle.Stop();
    EXPECT_EQ(recorder->Take(), GetParam().stop);
    bundle.Uninstall();
    EXPECT_EQ(recorder->Take(), GetParam().uninstall);
}

// With all six states in it the bundle cannot leave the mask: after the A at INSTALLED the tracked
// events come as M, UNINSTALLED included, and the "Every" row has no R.
constexpr Mask All = Bundle::STATE_UNINSTALLED | Bundle::STATE_INSTALLED | Bundle::STATE_RESOLVED |
                     Bundle::STATE_STARTING | Bundle::STATE_STOPPING | Bundle::STATE_ACTIVE;

// The state a bundle is in when each event arrives: INSTALLED (INSTALLED), RESOLVED and
// STARTING at start, ACTIVE (STARTED), STOPPING, RESOLVED (STOPPED), INSTALLED (UNRESOLVED,
// which a tracker ignores), UNINSTALLED.
INSTANTIATE_TEST_SUITE_P(
    Masks, BundleTrackerMask,
    ::testing::Values(MaskCase{"Active", Bundle::STATE_ACTIVE, "", "A(STARTED)", "R(STOPPING)", ""},
                      MaskCase{"StartingOrActive", Bundle::STATE_STARTING | Bundle::STATE_ACTIVE,
                               "", "A(STARTING) M(STARTED)", "R(STOPPING)", ""},
                      MaskCase{"InstalledOrResolved",
                               Bundle::STATE_INSTALLED | Bundle::STATE_RESOLVED, "A(INSTALLED)",
                               "M(RESOLVED) R(STARTING)", "A(STOPPED)", "R(UNINSTALLED)"},
                      MaskCase{"Every", All, "A(INSTALLED)", "M(RESOLVED) M(STARTING) M(STARTED)",
                               "M(STOPPING) M(STOPPED)", "M(UNINSTALLED)"},
                      MaskCase{"None", 0, "", "", "", ""}),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(BundleTrackerTest, OpenTracksTheBundlesInTheMaskedStatesThere)
{
    auto installed = context.InstallBundles(twoBundlesPath);
    ASSERT_EQ(installed.size(), 2u);
    // Just the first of the two is started; the other stays outside the ACTIVE mask, and its
    // lookup below must find nothing.
    installed.at(0).Start();
    auto recorder = std::make_shared<BundleRecorder>();
    BundleTracker<> tracker(context, Bundle::STATE_ACTIVE, recorder);
    // -1 means that the tracker is not open, which keeps it apart from an open tracker that has
    // counted nothing yet.
    EXPECT_EQ(tracker.GetTrackingCount(), -1);
    tracker.Open();
    // The system bundle and the started one; Open's calls carry no event.
    EXPECT_EQ(recorder->Take(), "A(-)");
    // Two tracked bundles against one recorded A: the recorder leaves the system bundle out, the
    // tracker does not.
    EXPECT_EQ(tracker.Size(), 2u);
    EXPECT_EQ(tracker.GetTrackingCount(), 2);
    // A set, so the test does not depend on the order in which GetBundles lists them.
    std::set<long> ids;
    for (auto const& b : tracker.GetBundles())
    {
        ids.insert(b.GetBundleId());
    }
    EXPECT_EQ(ids, (std::set<long>{0, installed.at(0).GetBundleId()}));
    EXPECT_EQ(tracker.GetObject(installed.at(0)), installed.at(0));
    EXPECT_EQ(tracker.GetObject(installed.at(1)), std::nullopt);
    EXPECT_EQ(tracker.GetObject(Bundle()), std::nullopt);
    auto map = tracker.GetTracked();
    EXPECT_EQ(map.size(), 2u);
    // A Framework is itself a Bundle, so it serves as the key of the system bundle's entry.
    EXPECT_EQ(map.count(framework), 1u);
}

TEST_F(BundleTrackerTest, RemoveAndCloseHandEachTrackedBundleBack)
{
    Bundle bundle = context.InstallBundles(bundlePath).at(0);
    auto recorder = std::make_shared<BundleRecorder>();
    // The system bundle is ACTIVE and so outside this mask; the counts and IsEmpty below concern
    // the test bundle alone.
    BundleTracker<> tracker(context, Bundle::STATE_INSTALLED | Bundle::STATE_RESOLVED, recorder);
    tracker.Open();
    EXPECT_EQ(recorder->Take(), "A(-)");
    tracker.Remove(bundle);
    EXPECT_EQ(recorder->Take(), "R(-)");
    // The count rises with removals as well as additions: 1 for the A at Open, 2 for the R of
    // Remove. It tells that something changed, not how many bundles are tracked.
    EXPECT_EQ(tracker.GetTrackingCount(), 2);
    EXPECT_TRUE(tracker.IsEmpty());
    // Its next event brings it back.
    bundle.Start();
    bundle.Stop();
    // RESOLVED is in the mask, so the bundle is added anew, STARTING takes it out, and STOPPED,
    // which leaves it RESOLVED, brings it in once more. It is thus tracked when Close comes.
    EXPECT_EQ(recorder->Take(), "A(RESOLVED) R(STARTING) A(STOPPED)");
    tracker.Close();
    EXPECT_EQ(recorder->Take(), "R(-)");
    EXPECT_EQ(tracker.GetTrackingCount(), -1);
    EXPECT_TRUE(tracker.GetBundles().empty());
    // Reopened, it counts from zero.
    tracker.Open();
    EXPECT_EQ(tracker.GetTrackingCount(), 1);
}

TEST_F(BundleTrackerTest, ABundleTheCustomizerRefusesIsAskedAgainAtItsNextEvent)
{
    auto recorder = std::make_shared<BundleRecorder>();
    recorder->refuse = true;
    BundleTracker<> tracker(context, All, recorder);
    tracker.Open();
    Bundle bundle = context.InstallBundles(bundlePath).at(0);
    bundle.Start();
    // A customizer that accepted the bundle would be given one A and then three M. Here no entry
    // is kept, so all four events ask again.
    EXPECT_EQ(recorder->Take(), "A(INSTALLED) A(RESOLVED) A(STARTING) A(STARTED)");
    EXPECT_TRUE(tracker.IsEmpty());
}

// Tracks each bundle as its symbolic name.
class Names : public BundleTrackerCustomizer<std::string>
{
public:
    std::optional<std::string> AddingBundle(Bundle const& bundle, BundleEvent const&) override
    {
        return bundle.GetSymbolicName();
    }
    void ModifiedBundle(Bundle const&, BundleEvent const&, std::string const&) override {}
    // The name is the string AddingBundle returned: the tracker keeps that object with the bundle
    // and hands it back here.
    void RemovedBundle(Bundle const&, BundleEvent const&, std::string const& name) override
    {
        removed.push_back(name);
    }
    std::vector<std::string> removed;
};

TEST_F(BundleTrackerTest, ACustomizerTracksAnotherTypeThanTheBundle)
{
    auto names = std::make_shared<Names>();
    BundleTracker<std::string> tracker(context, Bundle::STATE_INSTALLED, names);
    tracker.Open();
    Bundle bundle = context.InstallBundles(bundlePath).at(0);
    EXPECT_EQ(tracker.GetObject(bundle), std::optional<std::string>("fwtest_bundle"));
    // Start first resolves the bundle, which takes it out of the INSTALLED mask, so its name is
    // handed back although it was not stopped or uninstalled.
    bundle.Start();
    EXPECT_EQ(names->removed, std::vector<std::string>{"fwtest_bundle"});
}

TEST_F(BundleTrackerTest, AnotherTrackedTypeWithoutACustomizerFailsAtOpen)
{
    // The constructor accepts a std::string tracker without a customizer; the missing conversion
    // from a Bundle shows up first when Open is called.
    BundleTracker<std::string> tracker(context, Bundle::STATE_ACTIVE);
    try
    {
        tracker.Open();
        FAIL() << "Open did not throw";
    }
    catch (std::runtime_error const& e)
    {
        EXPECT_STREQ(e.what(), "A custom BundleTrackerCustomizer instance is required for "
                               "custom tracked objects.");
    }
    EXPECT_TRUE(tracker.IsEmpty());
}

// A tracker that is its own customizer: it tracks the bundles' ids.
class IdTracker : public BundleTracker<long>
{
public:
    IdTracker(BundleContext const& c, Mask mask) : BundleTracker<long>(c, mask) {}
    // Close must run here and not be left to the base destructor: by then `removed` is destroyed
    // and virtual calls no longer reach this class. There is work for it in the test below, as the
    // system bundle is still tracked when the tracker goes out of scope.
    ~IdTracker() override { Close(); }

    std::optional<long> AddingBundle(Bundle const& bundle, BundleEvent const&) override
    {
        return bundle.GetBundleId();
    }
    void RemovedBundle(Bundle const&, BundleEvent const&, long const& id) override
    {
        removed.push_back(id);
    }

    std::vector<long> removed;
};

TEST_F(BundleTrackerTest, ASubclassIsItsOwnCustomizer)
{
    Bundle bundle = context.InstallBundles(bundlePath).at(0);
    IdTracker tracker(context, Bundle::STATE_ACTIVE);
    tracker.Open();
    bundle.Start();
    EXPECT_EQ(tracker.GetObject(bundle), bundle.GetBundleId());
    bundle.Stop();
    // The system bundle was added at Open too, but it is still ACTIVE, so its id 0 is not among
    // the removed.
    EXPECT_EQ(tracker.removed, std::vector<long>{bundle.GetBundleId()});
}

TEST_F(BundleTrackerTest, AnInvalidContextIsFoundOutAtOpen)
{
    BundleTracker<> tracker(BundleContext(), Bundle::STATE_ACTIVE);
    EXPECT_THROW(tracker.Open(), IllegalStateException);
    EXPECT_EQ(tracker.GetTrackingCount(), -1);
    // Close on a tracker whose Open failed must return without throwing.
    tracker.Close();
}

TEST_F(BundleTrackerTest, BundlesStartedAndStoppedOnManyThreadsAreTrackedExactly)
{
    auto bundles = context.InstallBundles(twoBundlesPath);
    bundles.push_back(context.InstallBundles(bundlePath).at(0));
    std::atomic<int> added{0};
    std::atomic<int> removed{0};
    // A local struct cannot use the variables of the function around it, so it reaches the
    // counters through pointers, which have to be set before Open makes the first call. The
    // counters are atomic because the customizer is called while three threads start and stop
    // bundles.
    struct Counting : BundleTrackerCustomizer<>
    {
        std::atomic<int>* added;
        std::atomic<int>* removed;
        std::optional<Bundle> AddingBundle(Bundle const& b, BundleEvent const&) override
        {
            ++*added;
            return b;
        }
        void ModifiedBundle(Bundle const&, BundleEvent const&, Bundle const&) override {}
        void RemovedBundle(Bundle const&, BundleEvent const&, Bundle const&) override
        {
            ++*removed;
        }
    };
    auto counting = std::make_shared<Counting>();
    counting->added = &added;
    counting->removed = &removed;
    BundleTracker<> tracker(context, Bundle::STATE_ACTIVE, counting);
    tracker.Open();
    constexpr int rounds = 50;
    std::vector<std::thread> workers;
    for (auto& bundle : bundles)
    {
        // The lambda holds a reference to an element of `bundles`, so the vector must not grow
        // until the threads are joined. One thread has one bundle to itself, so that bundle's
        // starts and stops alternate, and a round is one entry into ACTIVE and one exit.
        workers.emplace_back(
            [&bundle]
            {
                for (int i = 0; i < rounds; ++i)
                {
                    bundle.Start();
                    bundle.Stop();
                }
            });
    }
    for (auto& w : workers)
    {
        w.join();
    }
    // The system bundle, at Open, and each start.
    EXPECT_EQ(added.load(), 1 + 3 * rounds);
    // 151 added and 150 removed leave one, the system bundle, which is the Size checked next.
    EXPECT_EQ(removed.load(), 3 * rounds);
    EXPECT_EQ(tracker.Size(), 1u);
}

} // namespace
