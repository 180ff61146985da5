// Where the library has an obvious fault in the API that bundles are written against, and ours
// mends it (docs/departures.md lists each case): these pass on ours only.
#include "TrackerFixture.h"

#include <gtest/gtest.h>

#include <future>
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

} // namespace
