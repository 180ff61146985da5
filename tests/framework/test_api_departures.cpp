// Where the library has an obvious fault in the API that bundles are written against, and ours
// mends it (docs/departures.md lists each case): these pass on ours only.
#include "DeprecatedListeners.h"
#include "TrackerFixture.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <stdexcept>

namespace
{
using namespace cppmicroservices;
using velatest::bound;
using velatest::Numbered;
using velatest::Recorder;
using velatest::TrackerTest;

// The library's Close waits for every callback in flight, its own caller's too, and hangs.
TEST_F(TrackerTest, ClosingFromTheCallbackOfARegistrationDoesNotHang)
{
    auto first = Register(1);
    Recorder recorder(context);
    ServiceTracker<Numbered> tracker(context, &recorder);
    tracker.Open();
    recorder.Take();
    recorder.onAdding = [&]
    {
        recorder.onAdding = nullptr;
        tracker.Close();
    };
    auto registering = std::async(std::launch::async, [&] { return Register(2); });
    ASSERT_EQ(registering.wait_for(bound), std::future_status::ready);
    // Close removed service 1; service 2, being added as it closed, is handed back at once.
    EXPECT_EQ(recorder.Take(), "A2 R1 R2");
    EXPECT_EQ(tracker.GetTrackingCount(), -1);
}

// The library reads the service id of a default-constructed reference and crashes.
TEST_F(TrackerTest, ATrackerOfAnInvalidReferenceIsRefused)
{
    EXPECT_THROW(ServiceTracker<Numbered>(context, ServiceReference<Numbered>()),
                 std::invalid_argument);
}

// A framework property that should hold a function and holds another type: the library's Init
// throws on the validation function and then crashes as it cleans up; on the shutdown function
// its WaitForStop ends the process. Ours refuses both at Init, before anything changed.
TEST(FunctionPropertyTest, AFunctionPropertyOfAnotherTypeFailsTheStart)
{
    for (auto const* key :
         {&Constants::FRAMEWORK_BUNDLE_VALIDATION_FUNC, &Constants::FRAMEWORK_EXTRA_SHUTDOWN_FUNC})
    {
        SCOPED_TRACE(*key);
        auto framework = FrameworkFactory().NewFramework(FrameworkConfiguration{{*key, 5}});
        EXPECT_THROW(framework.Start(), BadAnyCastException);
        EXPECT_EQ(framework.GetState(), Bundle::STATE_INSTALLED);
        EXPECT_THROW(framework.Start(), BadAnyCastException);
        framework.WaitForStop(bound);
    }
}

using velatest::DeprecatedListenerTest;
using velatest::F;
using velatest::G;
using velatest::Receiver;
using velatest::TakeCalls;
using Calls = std::map<std::string, int>;

// The library's deprecated removal by listener takes whichever listener of the context comes
// first in its own order, not the one named; ours takes the one named.
TEST_F(DeprecatedListenerTest, RemovingOneFunctionLeavesAnother)
{
    context.AddServiceListener(F<ServiceEvent>);
    context.AddServiceListener(G<ServiceEvent>);
    context.RemoveServiceListener(F<ServiceEvent>);
    FireServiceEvent();
    EXPECT_EQ(TakeCalls(), (Calls{{"g", 1}}));
}

TEST_F(DeprecatedListenerTest, RemovingAFunctionNeverAddedLeavesTheOthers)
{
    context.AddServiceListener(F<ServiceEvent>);
    context.RemoveServiceListener(G<ServiceEvent>);
    FireServiceEvent();
    EXPECT_EQ(TakeCalls(), (Calls{{"f", 1}}));
}

// The library tells service listeners of one receiver apart by the receiver only: the second
// member function replaces the first.
TEST_F(DeprecatedListenerTest, TwoMemberFunctionsOfOneReceiverAreTwoServiceListeners)
{
    context.AddServiceListener(&receiver, &Receiver::Service1);
    context.AddServiceListener(&receiver, &Receiver::Service2);
    FireServiceEvent();
    EXPECT_EQ(TakeCalls(), (Calls{{"a.1", 1}, {"a.2", 1}}));
}

TEST_F(DeprecatedListenerTest, RemovingOneMemberFunctionOfAReceiverLeavesTheOther)
{
    context.AddBundleListener(&receiver, &Receiver::Bundle1);
    context.AddBundleListener(&receiver, &Receiver::Bundle2);
    context.RemoveBundleListener(&receiver, &Receiver::Bundle1);
    FireBundleEvent();
    EXPECT_EQ(TakeCalls(), (Calls{{"a.2", 1}}));
}

// The library keeps no receiver for a framework listener, and its removal by receiver takes
// any framework listener of the context.
TEST_F(DeprecatedListenerTest, RemovingAMemberFrameworkListenerLeavesAPlainOne)
{
    context.AddFrameworkListener(&receiver, &Receiver::Framework1);
    context.AddFrameworkListener(F<FrameworkEvent>);
    context.RemoveFrameworkListener(&receiver, &Receiver::Framework1);
    FireFrameworkEvent();
    EXPECT_EQ(TakeCalls(), (Calls{{"f", 1}}));
}

} // namespace
