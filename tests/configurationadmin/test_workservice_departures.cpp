// What the library's Configuration Admin gets wrong with an AsyncWorkService and ours mends
// (docs/departures.md): a service registered while the admin runs (the library stores every
// later change and makes its future ready but calls nobody), a pool of several threads (calls
// overlap, come out of order, or are lost), a service that runs the task within post (the
// library hangs), throws from post (it ends the process) or drops the task (broken promise), one
// that holds its work when it is waited on or goes, and one let go of while a run is posted to it
// (the library aborts).
#include "WorkServiceSupport.h"

#include <atomic>

namespace
{
using namespace cmtest;

class WorkServiceDepartures : public WorkServiceTest
{
};

TEST_F(WorkServiceDepartures, AServiceRegisteredWhileTheAdminRunsTakesItsCallsFromThenOn)
{
    auto low = std::make_shared<TestWorkService>(TestWorkService::Mode::Run, 1);
    auto high = std::make_shared<TestWorkService>(TestWorkService::Mode::Run, 2);
    auto lower = std::make_shared<TestWorkService>(TestWorkService::Mode::Run, 1);
    ServiceRegistration<AsyncWorkService> lowReg, highReg, lowerReg;
    ThreadOfAnUpdate();
    ExpectEachStepsCallOn(
        {
            {"one registered", [&] { lowReg = RegisterWorkService(low, 0); }, Where::Low},
            {"one ranked above it registered", [&] { highReg = RegisterWorkService(high, 10); },
             Where::High},
            {"one ranked below registered", [&] { lowerReg = RegisterWorkService(lower, -5); },
             Where::High},
            {"the one in use unregistered", [&] { highReg.Unregister(); }, Where::Own},
            {"another one registered", [&] { highReg = RegisterWorkService(high, 10); },
             Where::High},
        },
        *low, *high);
}

TEST_F(WorkServiceDepartures, AManyThreadedServiceStillGetsOneChangeAtATimeInOrder)
{
    auto pool = std::make_shared<TestWorkService>(TestWorkService::Mode::Run, 4);
    auto reg = RegisterWorkService(pool, 0);
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    Journal ordered;
    auto counting = std::make_shared<RecordingManagedService>(ordered, "counting",
                                                              [&](Call const&)
                                                              {
                                                                  if (++inside > 1)
                                                                  {
                                                                      overlapped = true;
                                                                  }
                                                                  std::this_thread::yield();
                                                                  --inside;
                                                              });
    auto countingReg = Register<ManagedService>(counting, PidProperty("many"));
    std::vector<std::shared_ptr<Configuration>> others;
    for (int i = 0; i < 4; ++i)
    {
        others.push_back(admin->GetConfiguration("many.other." + std::to_string(i)));
    }
    auto config = admin->GetConfiguration("many");
    std::shared_future<void> last;
    for (int n = 1; n <= 200; ++n)
    {
        last = config->Update(AnyMap{{"n", n}});
        others[static_cast<std::size_t>(n % 4)]->Update(AnyMap{{"n", n}});
    }
    ASSERT_TRUE(Ready(last));
    auto calls = ordered.All();
    ASSERT_EQ(calls.size(), 200u);
    // Each call gives what is stored when it is made: never older than the one before.
    int before = 0;
    for (auto const& call : calls)
    {
        auto const n = cppmicroservices::any_cast<int>(call.properties.at("n"));
        EXPECT_GE(n, before);
        before = n;
        EXPECT_TRUE(pool->Owns(call.thread));
    }
    EXPECT_EQ(before, 200);
    EXPECT_FALSE(overlapped);
    countingReg.Unregister(); // before its journal and counters go
}

TEST_F(WorkServiceDepartures, CallbacksRunWithinPostMayUseTheConfigurationBeingChanged)
{
    auto inPost = std::make_shared<TestWorkService>(TestWorkService::Mode::RunInPost, 1);
    auto reg = RegisterWorkService(inPost, 0);
    auto config = admin->GetConfiguration("read");
    std::vector<AnyMap> seen;
    auto reading =
        std::make_shared<RecordingManagedService>(journal, "reading",
                                                  [&](Call const& call)
                                                  {
                                                      seen.push_back(config->GetProperties());
                                                      if (call.properties.count("again") == 0)
                                                      {
                                                          config->Update(AnyMap{{"again", true}});
                                                      }
                                                  });
    auto readingReg = Register<ManagedService>(reading, PidProperty("read"));
    auto const testThread = std::this_thread::get_id();
    journal.Take();
    ASSERT_TRUE(Ready(config->Update(AnyMap{{"n", 1}})));
    Flush();
    auto calls = journal.Take();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (Call{"reading", "Updated", "", AnyMap{{"n", 1}}}));
    EXPECT_EQ(calls[1], (Call{"reading", "Updated", "", AnyMap{{"again", true}}}));
    EXPECT_EQ(calls[0].thread, testThread) << "the service ran the change within post";
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], (AnyMap{{"again", true}}));
    readingReg.Unregister();
}

TEST_F(WorkServiceDepartures, AServiceThatRefusesOrLosesWorkLeavesItToTheOwnThread)
{
    auto const ownThread = ThreadOfAnUpdate();
    for (auto mode : {TestWorkService::Mode::Throw, TestWorkService::Mode::Drop})
    {
        SCOPED_TRACE(mode == TestWorkService::Mode::Throw ? "post throws" : "post drops");
        auto lossy = std::make_shared<TestWorkService>(mode, 1);
        auto reg = RegisterWorkService(lossy, 0);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(ThreadOfAnUpdate(), ownThread);
        }
        reg.Unregister();
    }
}

TEST_F(WorkServiceDepartures, WorkHeldByAServiceRunsWhenWaitedOnWhenItGoesAndAtTheStop)
{
    auto const testThread = std::this_thread::get_id();
    auto const ownThread = ThreadOfAnUpdate();
    journal.Take();
    auto holding = std::make_shared<TestWorkService>(TestWorkService::Mode::Hold, 1);
    auto reg = RegisterWorkService(holding, 0);
    auto config = admin->GetConfiguration("w");

    auto safe = config->SafeUpdate(AnyMap{{"n", 1}});
    ASSERT_EQ(safe->wait_for(10000), std::future_status::ready)
        << "the waiting thread runs what the service holds";
    auto calls = journal.Take();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].thread, testThread);

    auto held = config->Update(AnyMap{{"n", 2}});
    reg.Unregister();
    ASSERT_TRUE(Ready(held)) << "when the service goes, the own thread takes over";
    calls = journal.Take();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].thread, ownThread);

    auto holdingToo = std::make_shared<TestWorkService>(TestWorkService::Mode::Hold, 1);
    auto regToo = RegisterWorkService(holdingToo, 0);
    auto atStop = config->Update(AnyMap{{"n", 3}});
    admin.reset();
    cmBundle.Stop();
    EXPECT_EQ(atStop.wait_for(std::chrono::seconds(0)), std::future_status::ready)
        << "the stop runs what the service holds";
    holding->ReleaseHeld();
    holdingToo->ReleaseHeld();
    regToo.Unregister();
    calls = journal.Take();
    ASSERT_GE(calls.size(), 1u);
    EXPECT_EQ(calls[0].properties, (AnyMap{{"n", 3}}));
    EXPECT_EQ(calls.size(), 2u) << "then only the admin's last call: " << calls.back();
    StartAdmin();
}

TEST_F(WorkServiceDepartures, AServiceLetGoOfWhileARunIsPostedToItGoesWithoutStallingTheQueue)
{
    auto const ownThread = ThreadOfAnUpdate();
    journal.Take();
    auto holding = std::make_shared<TestWorkService>(TestWorkService::Mode::Hold, 1);
    std::weak_ptr<TestWorkService> const gone = holding;
    ServiceRegistration<AsyncWorkService> holdingReg;
    // While the worker posts to it, the service is unregistered and let go of: the worker's copy
    // for the post is the last one, and the service takes the run it holds with it.
    holding->WhenPosted(
        [&]
        {
            holdingReg.Unregister();
            holding.reset();
        });
    std::shared_future<void> queuedBehind;
    // Registered from a callback, with a change queued behind it: the queue's rest is posted to
    // the new service from the own thread.
    auto registering = std::make_shared<RecordingManagedService>(
        journal, "registering",
        [&](Call const&)
        {
            if (!queuedBehind.valid())
            {
                queuedBehind = admin->GetConfiguration("w")->Update(AnyMap{{"n", 2}});
                holdingReg = RegisterWorkService(holding, 0);
            }
        });
    auto registeringReg = Register<ManagedService>(registering, PidProperty("registering"));
    ASSERT_TRUE(Ready(admin->GetConfiguration("registering")->Update(AnyMap{{"n", 1}})));
    ASSERT_TRUE(queuedBehind.valid());
    ASSERT_TRUE(Ready(queuedBehind)) << "the own thread runs what the service took with it";
    EXPECT_TRUE(gone.expired());
    auto calls = journal.Take();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], (Call{"ms", "Updated", "", AnyMap{{"n", 2}}}));
    EXPECT_EQ(calls[1].thread, ownThread);
    registeringReg.Unregister();
}

} // namespace
