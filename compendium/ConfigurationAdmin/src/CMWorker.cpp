#include "CMWorker.h"

#include "BundleLog.h"

#include "cppmicroservices/asyncworkservice/AsyncWorkService.hpp"

#include <atomic>
#include <limits>
#include <system_error>

namespace cppmicroservices::cm
{

namespace
{
constexpr std::uint64_t everything = std::numeric_limits<std::uint64_t>::max();

// The worker whose queue this thread is running now, if any.
thread_local CMWorker* runningHere = nullptr;
} // namespace

/// One run of the queue posted to a work service. It settles exactly once: it runs, or, when the
/// service throws from post or destroys the task unrun, it hands the queue to the own thread, so
/// a service that loses work cannot stall Configuration Admin.
class CMWorker::ServiceRun
{
public:
    ServiceRun(std::weak_ptr<CMWorker> w, std::uint64_t p) : worker(std::move(w)), place(p) {}
    ~ServiceRun() { Abandon(); }
    ServiceRun(ServiceRun const&) = delete;
    ServiceRun& operator=(ServiceRun const&) = delete;

    void Start()
    {
        if (!settled.exchange(true))
        {
            if (auto w = worker.lock())
            {
                w->RunPostedByService(place);
            }
        }
    }

    void Abandon()
    {
        if (!settled.exchange(true))
        {
            if (auto w = worker.lock())
            {
                w->ServiceDroppedRun(place);
            }
        }
    }

private:
    std::weak_ptr<CMWorker> const worker;
    std::uint64_t const place;
    std::atomic<bool> settled{false};
};

CMWorker::CMWorker(std::shared_ptr<compendium::BundleLog const> l) : log(std::move(l)) {}

std::shared_ptr<CMWorker> CMWorker::Create(std::shared_ptr<compendium::BundleLog const> log)
{
    auto worker = std::make_shared<CMWorker>(std::move(log));
    try
    {
        worker->thread = std::thread([worker] { worker->RunThread(); });
    }
    catch (std::system_error const& e)
    {
        throw std::runtime_error(
            std::string("Configuration Admin cannot create its worker thread: ") + e.what());
    }
    return worker;
}

CMWorker::Posted CMWorker::Post(Task task)
{
    std::unique_lock<std::mutex> nothingHeld;
    return Post(std::move(task), nothingHeld);
}

CMWorker::Posted CMWorker::Post(Task task, std::unique_lock<std::mutex>& held)
{
    std::promise<void> done;
    std::shared_future<void> future = done.get_future().share();
    std::unique_lock<std::mutex> lock(mutex);
    std::uint64_t const id = nextId++;
    RunToPost run;
    if (stopping)
    {
        done.set_value();
    }
    else
    {
        queue.push_back(Item{id, std::move(task), std::move(done)});
        run = ScheduleLocked();
    }
    lock.unlock();
    if (held.owns_lock())
    {
        held.unlock();
    }
    if (run.service)
    {
        PostRun(run);
    }
    return {future, id};
}

void CMWorker::UseWorkService(std::shared_ptr<async::AsyncWorkService> service)
{
    std::unique_lock<std::mutex> lock(mutex);
    std::swap(workService, service);
    ++place;
    // A run posted to the previous service may never come: the queue is scheduled anew here.
    servicePosted = false;
    auto run = ScheduleLocked();
    lock.unlock();
    // The previous service is released unlocked: destroying it may drop a posted run, which
    // comes back to this worker.
    service.reset();
    if (run.service)
    {
        PostRun(run);
    }
}

bool CMWorker::NeedsRunnerLocked() const
{
    return !stopping && !running && !threadTurn && !queue.empty();
}

void CMWorker::WakeOwnThreadLocked()
{
    threadTurn = true;
    threadWake.notify_one();
}

CMWorker::RunToPost CMWorker::ScheduleLocked()
{
    if (servicePosted || !NeedsRunnerLocked())
    {
        return {};
    }
    if (workService)
    {
        servicePosted = true;
        return {workService, place};
    }
    WakeOwnThreadLocked();
    return {};
}

void CMWorker::PostRun(RunToPost const& toPost)
{
    auto run = std::make_shared<ServiceRun>(weak_from_this(), toPost.place);
    std::packaged_task<void()> task([run] { run->Start(); });
    try
    {
        toPost.service->post(std::move(task));
    }
    catch (...)
    {
        log->Write(compendium::LogLevel::LOG_WARNING,
                   "the AsyncWorkService did not take a task; it runs on Configuration "
                   "Admin's own thread",
                   std::current_exception());
        run->Abandon();
    }
}

void CMWorker::RunPostedByService(std::uint64_t postedAt)
{
    std::unique_lock<std::mutex> lock(mutex);
    if (postedAt != place)
    {
        return;
    }
    servicePosted = false;
    if (!running)
    {
        RunQueue(lock, everything, place);
        ScheduleRest(lock);
    }
}

void CMWorker::ScheduleRest(std::unique_lock<std::mutex>& lock)
{
    if (auto run = ScheduleLocked(); run.service)
    {
        lock.unlock();
        PostRun(run);
        // Released unlocked: the service may have gone meanwhile, leaving this the last
        // reference, and destroying it may drop a posted run, which comes back to this worker.
        run.service.reset();
        lock.lock();
    }
}

void CMWorker::ServiceDroppedRun(std::uint64_t postedAt)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (postedAt != place)
    {
        return;
    }
    servicePosted = false;
    if (NeedsRunnerLocked())
    {
        WakeOwnThreadLocked();
    }
}

void CMWorker::RunThread()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;)
    {
        threadWake.wait(lock, [this] { return threadTurn || threadExit; });
        if (!threadTurn)
        {
            return;
        }
        threadTurn = false;
        if (!running)
        {
            RunQueue(lock, everything, place);
            ScheduleRest(lock);
        }
    }
}

void CMWorker::RunQueue(std::unique_lock<std::mutex>& lock, std::uint64_t upTo,
                        std::optional<std::uint64_t> startedAt)
{
    // Nested: a task of this worker waits on this thread, which already owns the queue.
    bool const outermost = runningHere != this;
    CMWorker* const previous = runningHere;
    if (outermost)
    {
        running = true;
        runningHere = this;
    }
    while (!queue.empty() && queue.front().id <= upTo && (!startedAt || *startedAt == place))
    {
        Item item = std::move(queue.front());
        queue.pop_front();
        lock.unlock();
        try
        {
            item.task();
        }
        catch (...)
        {
            // The tasks report their own failures; nothing may stop the queue.
        }
        item.done.set_value();
        // Released unlocked: the task may hold the last reference to a service whose destructor
        // calls back into Configuration Admin.
        item.task = nullptr;
        lock.lock();
        progress.notify_all();
    }
    if (outermost)
    {
        running = false;
        runningHere = previous;
        progress.notify_all();
    }
}

std::future_status CMWorker::Wait(std::uint64_t id, std::shared_future<void> const& done,
                                  std::optional<std::chrono::milliseconds> timeout)
{
    auto isReady = [&done]
    { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    std::unique_lock<std::mutex> lock(mutex);
    if (runningHere == this)
    {
        RunQueue(lock, id);
        if (!isReady())
        {
            throw std::system_error(
                std::make_error_code(std::errc::resource_deadlock_would_occur),
                "a Configuration Admin callback waits for the change it is being told about");
        }
        return std::future_status::ready;
    }
    auto const deadline =
        std::chrono::steady_clock::now() + timeout.value_or(std::chrono::milliseconds::zero());
    for (;;)
    {
        // Readiness is read under the lock: a runner notifies under it after each task.
        if (isReady())
        {
            return std::future_status::ready;
        }
        bool const mayHelp =
            (workService || servicePosted) && !running && !queue.empty() && queue.front().id <= id;
        if (mayHelp)
        {
            RunQueue(lock, id);
            ScheduleRest(lock);
            continue;
        }
        if (!timeout)
        {
            progress.wait(lock);
        }
        else if (progress.wait_until(lock, deadline) == std::cv_status::timeout)
        {
            return isReady() ? std::future_status::ready : std::future_status::timeout;
        }
    }
}

void CMWorker::Stop()
{
    std::unique_lock<std::mutex> lock(mutex);
    stopping = true;
    for (;;)
    {
        if (runningHere == this)
        {
            // Stopped from one of its own tasks: the rest runs here, nested in it.
            RunQueue(lock, everything);
            break;
        }
        if (queue.empty() && !running)
        {
            break;
        }
        if (!running && !threadTurn)
        {
            // Only posted to a work service, which need not run it any more: it runs here.
            RunQueue(lock, everything);
            continue;
        }
        // The own thread has it, or a runner is at it; both run the queue to its end.
        progress.wait(lock);
    }
    threadExit = true;
    threadWake.notify_all();
    std::thread own = std::move(thread);
    auto service = std::move(workService);
    lock.unlock();
    service.reset();
    if (own.joinable())
    {
        if (own.get_id() == std::this_thread::get_id())
        {
            // Stopped by one of its own tasks: the thread ends on its own once the task returns,
            // holding the worker until then.
            own.detach();
        }
        else
        {
            own.join();
        }
    }
}

} // namespace cppmicroservices::cm
