#ifndef CPPMICROSERVICES_CM_CMWORKER_H
#define CPPMICROSERVICES_CM_CMWORKER_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace cppmicroservices::async
{
class AsyncWorkService;
}

namespace cppmicroservices::compendium
{
class BundleLog;
}

namespace cppmicroservices::cm
{

/// The queue on which Configuration Admin makes its callbacks: one task at a time, in the order
/// they were queued, so the changes of one configuration reach everyone one at a time and in
/// order. The tasks run on the thread the worker creates, or, while a work service is set, on
/// that service's threads (still one at a time: the worker posts one run of its queue, and posts
/// the next only when that run has ended).
class CMWorker : public std::enable_shared_from_this<CMWorker>
{
public:
    using Task = std::function<void()>;

    struct Posted
    {
        std::shared_future<void> done;
        std::uint64_t id;
    };

    /// Creates the worker and its thread. Throws std::runtime_error, saying so, when the thread
    /// cannot be created. The thread keeps the worker alive until Stop ends it.
    static std::shared_ptr<CMWorker> Create(std::shared_ptr<compendium::BundleLog const> log);

    explicit CMWorker(std::shared_ptr<compendium::BundleLog const> log);
    /// `thread` is never joinable here: the thread holds the worker until it ends, and it ends
    /// only after Stop took `thread`.
    ~CMWorker() = default;
    CMWorker(CMWorker const&) = delete;
    CMWorker& operator=(CMWorker const&) = delete;

    /// Queues `task`; `done` is ready once it ran. After Stop the task is dropped and `done` is
    /// ready at once.
    Posted Post(Task task);
    /// Post under `held`, a lock of the caller's that keeps its tasks in the order it queues
    /// them: `held` is unlocked once the task is queued, before a work service is asked to run
    /// the queue (it may run it right there, and the tasks may need what `held` guards).
    Posted Post(Task task, std::unique_lock<std::mutex>& held);

    /// The queue runs on `service` from its next task on (nullptr: back to the worker's own
    /// thread); a run posted to the previous service is made again there. A run the service
    /// throws from or drops unrun falls back to the worker's own thread.
    void UseWorkService(std::shared_ptr<async::AsyncWorkService> service);

    /// Waits until the task `id` has run; with a timeout, returns timeout if it has not by then.
    /// Called from within a task of this worker, it runs the queued tasks up to `id` right here
    /// (the waiting thread is the only one that could), and throws std::system_error
    /// (resource_deadlock_would_occur) when `id` is a task this very thread is in the middle of.
    /// While a work service is set and nothing runs the queue, the waiting thread runs the
    /// queue up to `id` itself: it may be the service's only thread, holding up the posted run.
    std::future_status Wait(std::uint64_t id, std::shared_future<void> const& done,
                            std::optional<std::chrono::milliseconds> timeout);

    /// Drops what is posted from now on, waits for what is queued (running it here when only a
    /// work service was asked to), and joins the thread.
    void Stop();

private:
    struct Item
    {
        std::uint64_t id;
        Task task;
        std::promise<void> done;
    };
    class ServiceRun;

    void RunThread();
    /// Runs queued tasks up to `upTo` on this thread; `lock` is held on entry and on return.
    /// A run of the own thread or of a work service (`startedAt`: the place it started at) ends
    /// early when UseWorkService chose another place meanwhile, leaving the rest to that place.
    void RunQueue(std::unique_lock<std::mutex>& lock, std::uint64_t upTo,
                  std::optional<std::uint64_t> startedAt = std::nullopt);
    /// After a run of the queue: schedules what it left, unlocking to post.
    void ScheduleRest(std::unique_lock<std::mutex>& lock);
    /// A run of the queue to post to a work service, chosen as place number `place`.
    struct RunToPost
    {
        std::shared_ptr<async::AsyncWorkService> service;
        std::uint64_t place;
    };

    /// Asks the thread or the work service to run the queue, if it has work that nobody runs or
    /// was asked to run. Returns what to post, after unlocking.
    RunToPost ScheduleLocked();
    /// The queue has work that no thread runs or was asked to run, a run posted aside.
    bool NeedsRunnerLocked() const;
    void WakeOwnThreadLocked();
    void PostRun(RunToPost const& run);
    /// A posted run starting, or settling unrun; one posted before the place changed counts for
    /// nothing, the queue having been scheduled at the new place.
    void RunPostedByService(std::uint64_t place);
    void ServiceDroppedRun(std::uint64_t place);

    std::shared_ptr<compendium::BundleLog const> const log;

    mutable std::mutex mutex;
    std::condition_variable threadWake; // threadTurn or threadExit was set
    std::condition_variable progress;   // a task ran, or the queue's runner left
    std::deque<Item> queue;
    std::uint64_t nextId = 1;
    bool running = false;       // a thread is running the queue now
    bool threadTurn = false;    // the own thread was asked to run the queue
    bool servicePosted = false; // a run of the queue is posted to the work service
    bool stopping = false;
    bool threadExit = false;
    std::shared_ptr<async::AsyncWorkService> workService;
    std::uint64_t place = 0; // counts UseWorkService calls
    std::thread thread;
};

} // namespace cppmicroservices::cm

#endif
