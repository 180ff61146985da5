// Where Configuration Admin makes its calls while an AsyncWorkService is registered before it
// starts: on that service's threads, one change at a time, and on its own thread again once the
// service goes. (What the library gets wrong with work services is in
// test_workservice_departures.cpp.)
#include "WorkServiceSupport.h"

namespace
{
using namespace cmtest;

TEST_F(WorkServiceTest, AServiceRegisteredBeforeTheAdminStartsRunsItsCallsUntilItGoes)
{
    auto low = std::make_shared<TestWorkService>(TestWorkService::Mode::Run, 1);
    auto high = std::make_shared<TestWorkService>(TestWorkService::Mode::Run, 1);
    admin.reset();
    cmBundle.Stop();
    auto lowReg = RegisterWorkService(low, 0);
    auto highReg = RegisterWorkService(high, 10);
    StartAdmin();
    ExpectEachStepsCallOn(
        {
            {"both there when the admin starts: the best ranked one", [] {}, Where::High},
            {"the next change too", [] {}, Where::High},
            // As with the library: not the other one that is still registered.
            {"the one in use unregistered: the admin's own thread", [&] { highReg.Unregister(); },
             Where::Own},
            {"the other one unregistered", [&] { lowReg.Unregister(); }, Where::Own},
        },
        *low, *high);
}

TEST_F(WorkServiceTest, WaitingOnASafeFutureOnThePoolsOnlyThreadDoesNotDeadlock)
{
    auto pool = std::make_shared<TestWorkService>(TestWorkService::Mode::Run, 1);
    auto reg = RegisterWorkService(pool, 0);
    auto config = admin->GetConfiguration("w");
    std::promise<void> done;
    // The pool's one thread waits for a change whose callbacks are posted behind it.
    pool->post(std::packaged_task<void()>(
        [&]
        {
            // The callbacks would be queued behind this very task, which cannot end before they
            // have run. The wait must therefore run them itself.
            config->SafeUpdate(AnyMap{{"from", std::string("pool")}})->get();
            done.set_value();
        }));
    ASSERT_EQ(done.get_future().wait_for(velatest::bound), std::future_status::ready);
    auto calls = journal.All();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].properties, (AnyMap{{"from", std::string("pool")}}));
    // The pool has a single thread, so owning the calling thread proves that the waiting thread
    // made the call.
    EXPECT_TRUE(pool->Owns(calls[0].thread));
}

} // namespace
