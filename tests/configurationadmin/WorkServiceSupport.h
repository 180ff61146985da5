// A work service for the Configuration Admin tests that registers one, and their fixture.
#pragma once

#include "CmTestSupport.h"

#include "cppmicroservices/Constants.h"
#include "cppmicroservices/asyncworkservice/AsyncWorkService.hpp"

#include <deque>
#include <functional>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace cmtest
{

using cppmicroservices::ServiceRegistration;
using cppmicroservices::async::AsyncWorkService;

// A work service with threads of its own; it runs what it is given, runs it within post,
// refuses it, destroys it unrun, or holds it until released.
class TestWorkService final : public AsyncWorkService
{
public:
    // Fixed at construction; post consults it for each task, so one object treats all its tasks
    // alike.
    enum class Mode
    {
        Run,
        RunInPost,
        Throw,
        Drop,
        Hold
    };

    // Returns only once each worker has put its id in `ids`, so Owns answers correctly from the
    // first call. With a count of 0 the wait ends at once, and tasks queued in Run mode are never
    // run.
    TestWorkService(Mode m, int threadCount) : mode(m)
    {
        for (int i = 0; i < threadCount; ++i)
        {
            threads.emplace_back([this] { Work(); });
        }
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return ids.size() == threads.size(); });
    }

    // Workers empty the queue before they leave, so queued tasks still run here. Tasks still in
    // `held` are destroyed unrun, which gives their futures a broken_promise error.
    ~TestWorkService() override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Set under the mutex so that a worker cannot test the flag, miss the notification and
            // then sleep for good, which would hang the join.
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
            // Taken out under the lock but called without it, so the hook may itself call this
            // service. Clearing `onPost` makes it run once only, as a moved-from function has no
            // specified state.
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
            // Runs on the poster's own thread, before post returns and with the mutex free.
            task();
            return;
        case Mode::Throw:
            // The task has not been moved from, so the caller still has it and can run it some
            // other way.
            throw std::runtime_error("no thread for it");
        case Mode::Drop:
        {
            // The move is what takes the task from the caller; the local then destroys it at the
            // end of the scope, unrun.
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
        // Only workers can be waiting by now, since the constructor has returned, so one wake-up
        // is enough for one task.
        changed.notify_one();
    }

    // Runs `hook` in the next post, before the task is taken.
    void WhenPosted(std::function<void()> hook)
    {
        std::lock_guard<std::mutex> lock(mutex);
        onPost = std::move(hook);
    }

    // Queues the held tasks in the order they were posted and wakes all workers, as there may be
    // several tasks.
    void ReleaseHeld()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (auto& task : held)
            {
                queue.push_back(std::move(task));
            }
            // Without this a second release would queue the emptied tasks again, and running one
            // throws.
            held.clear();
        }
        changed.notify_all();
    }

    // Ids stay in the set for the life of the object. A default-constructed id, which stands for
    // no thread, is never found.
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
            // Tested instead of `exiting`, so that a worker leaves only when nothing is queued.
            if (queue.empty())
            {
                return;
            }
            auto task = std::move(queue.front());
            queue.pop_front();
            // Released while the task runs, so the task may post again and other workers can go
            // on. An exception from the task lands in its future, not in this loop.
            lock.unlock();
            task();
            lock.lock();
        }
    }

    Mode const mode;
    // Guards `queue`, `held`, `ids`, `onPost` and `exiting`.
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
        // Exactly one new call is expected, so the last entry in the journal is the one this
        // update caused.
        EXPECT_EQ(calls.size(), before + 1);
        return calls.empty() ? std::thread::id() : calls.back().thread;
    }

    ServiceRegistration<AsyncWorkService> RegisterWorkService(std::shared_ptr<TestWorkService> s,
                                                              int ranking)
    {
        return context.RegisterService<AsyncWorkService>(
            s, {{cppmicroservices::Constants::SERVICE_RANKING, ranking}});
    }

    // Own means neither service's threads, so both Owns checks must then be false.
    enum class Where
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
    };

    // After each step, the call of an update runs on the threads of `low`, of `high`, or of
    // neither (the admin's own), and never on the test's.
    void ExpectEachStepsCallOn(std::vector<Step> const& steps, TestWorkService& low,
                               TestWorkService& high)
    {
        auto const testThread = std::this_thread::get_id();
        for (auto const& step : steps)
        {
            SCOPED_TRACE(step.what);
            step.act();
            auto const thread = ThreadOfAnUpdate();
            EXPECT_EQ(low.Owns(thread), step.where == Where::Low);
            EXPECT_EQ(high.Owns(thread), step.where == Where::High);
            EXPECT_NE(thread, testThread);
        }
    }

    std::shared_ptr<RecordingManagedService> service;
    ServiceRegistration<ManagedService> serviceReg;
};

} // namespace cmtest
