// Where Configuration Admin makes its calls: on its own thread, or on the threads of a registered
// AsyncWorkService, one change at a time either way, and never stuck on a service that loses,
// refuses or holds its work.
#include "CmTestSupport.h"

#include "cppmicroservices/Constants.h"
#include "cppmicroservices/asyncworkservice/AsyncWorkService.hpp"

#include <atomic>
#include <deque>
#include <set>

namespace
{
using namespace cmtest;
using cppmicroservices::ServiceRegistration;
using cppmicroservices::async::AsyncWorkService;

// A work service with threads of its own; it runs what it is given, runs it within post,
// refuses it, destroys it unrun, or holds it until released.
class TestWorkService final : public AsyncWorkService
{
public:
    enum class Mode
    {
        Run,
        RunInPost,
        Throw,
        Drop,
        Hold
    };

    TestWorkService(Mode m, int threadCount) : mode(m)
    {
        for (int i = 0; i < threadCount; ++i)
        {
            threads.emplace_back([this] { Work(); });
        }
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return ids.size() == threads.size(); });
    }

    ~TestWorkService() override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            exiting = true;
        }
        changed.notify_all();
        for (auto& t : threads)
        {
            t.join();
        }
    }

    void post(std::packaged_task<void()>&& task) override
    {
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> lock(mutex);
            hook = std::move(onPost);
            onPost = nullptr;
        }
        if (hook)
        {
            hook();
        }
        switch (mode)
        {
        case Mode::RunInPost:
            task();
            return;
        case Mode::Throw:
            throw std::runtime_error("no thread for it");
        case Mode::Drop:
        {
            std::packaged_task<void()> lost(std::move(task));
            return;
        }
        case Mode::Hold:
        {
            std::lock_guard<std::mutex> lock(mutex);
            held.push_back(std::move(task));
            return;
        }
        case Mode::Run:
        {
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back(std::move(task));
            break;
        }
        }
        changed.notify_one();
    }

    // Runs `hook` in the next post, before the task is taken.
    void WhenPosted(std::function<void()> hook)
    {
        std::lock_guard<std::mutex> lock(mutex);
        onPost = std::move(hook);
    }

    void ReleaseHeld()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (auto& task : held)
            {
                queue.push_back(std::move(task));
            }
            held.clear();
        }
        changed.notify_all();
    }

    bool Owns(std::thread::id id)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return ids.count(id) != 0;
    }

private:
    void Work()
    {
        std::unique_lock<std::mutex> lock(mutex);
        ids.insert(std::this_thread::get_id());
        changed.notify_all();
        for (;;)
        {
            changed.wait(lock, [&] { return exiting || !queue.empty(); });
            if (queue.empty())
            {
                return;
            }
            auto task = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
    }

    Mode const mode;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::packaged_task<void()>> queue;
    std::vector<std::packaged_task<void()>> held;
    std::set<std::thread::id> ids;
    std::function<void()> onPost;
    bool exiting = false;
    std::vector<std::thread> threads;
};

class WorkServiceTest : public CmFixture
{
protected:
    void SetUp() override
    {
        CmFixture::SetUp();
        service = std::make_shared<RecordingManagedService>(journal, "ms");
        serviceReg = Register<ManagedService>(service, PidProperty("w"));
    }

    // The thread of the managed service's call for one Update of "w".
    std::thread::id ThreadOfAnUpdate()
    {
        auto before = journal.All().size();
        EXPECT_TRUE(Ready(admin->GetConfiguration("w")->Update(AnyMap{{"n", int(before)}})));
        auto calls = journal.All();
        EXPECT_EQ(calls.size(), before + 1);
        return calls.empty() ? std::thread::id() : calls.back().thread;
    }

    ServiceRegistration<AsyncWorkService> RegisterWorkService(std::shared_ptr<TestWorkService> s,
                                                              int ranking)
    {
        return context.RegisterService<AsyncWorkService>(
            s, {{cppmicroservices::Constants::SERVICE_RANKING, ranking}});
    }

    std::shared_ptr<RecordingManagedService> service;
    ServiceRegistration<ManagedService> serviceReg;
};

TEST_F(WorkServiceTest, CallsRunOnTheBestRankedWorkServiceWhileOneIsRegistered)
{
    auto low = std::make_shared<TestWorkService>(TestWorkService::Mode::Run, 1);
    auto high = std::make_shared<TestWorkService>(TestWorkService::Mode::Run, 2);
    ServiceRegistration<AsyncWorkService> lowReg, highReg;
    auto const testThread = std::this_thread::get_id();
    auto const ownThread = ThreadOfAnUpdate();
    EXPECT_NE(ownThread, testThread);

    enum Where
    {
        Own,
        Low,
        High
    };
    struct Step
    {
        char const* what;
        std::function<void()> act;
        Where where;
    } const steps[] = {
        {"the low ranked one registered", [&] { lowReg = RegisterWorkService(low, 0); }, Low},
        {"the high ranked one registered", [&] { highReg = RegisterWorkService(high, 10); }, High},
        {"the admin restarted while both are there",
         [&]
         {
             admin.reset();
             cmBundle.Stop();
             StartAdmin();
         },
         High},
        {"the high ranked one unregistered", [&] { highReg.Unregister(); }, Low},
        {"the last one unregistered", [&] { lowReg.Unregister(); }, Own},
    };
    for (auto const& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.act();
        auto const thread = ThreadOfAnUpdate();
        EXPECT_EQ(low->Owns(thread), step.where == Low);
        EXPECT_EQ(high->Owns(thread), step.where == High);
        EXPECT_NE(thread, testThread);
    }
}

TEST_F(WorkServiceTest, AManyThreadedServiceStillGetsOneChangeAtATimeInOrder)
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

TEST_F(WorkServiceTest, CallbacksRunWithinPostMayUseTheConfigurationBeingChanged)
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

TEST_F(WorkServiceTest, AServiceThatRefusesOrLosesWorkLeavesItToTheOwnThread)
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
            config->SafeUpdate(AnyMap{{"from", std::string("pool")}})->get();
            done.set_value();
        }));
    ASSERT_EQ(done.get_future().wait_for(velatest::bound), std::future_status::ready);
    auto calls = journal.All();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].properties, (AnyMap{{"from", std::string("pool")}}));
    EXPECT_TRUE(pool->Owns(calls[0].thread));
}

TEST_F(WorkServiceTest, WorkHeldByAServiceRunsWhenWaitedOnWhenItGoesAndAtTheStop)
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

TEST_F(WorkServiceTest, AServiceLetGoOfWhileARunIsPostedToItGoesWithoutStallingTheQueue)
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
