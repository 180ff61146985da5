#ifndef CPPMICROSERVICES_SRC_CM_CMWORKER_H
#define CPPMICROSERVICES_SRC_CM_CMWORKER_H

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace cppmicroservices::cm
{

/// The one thread on which Configuration Admin tells its listeners about changes, one change at
/// a time and in the order they were made.
class CMWorker : public std::enable_shared_from_this<CMWorker>
{
public:
    using Task = std::function<void()>;

    /// The thread keeps the worker alive until it ends; Stop ends it.
    static std::shared_ptr<CMWorker> Create();

    CMWorker();
    ~CMWorker();
    CMWorker(CMWorker const&) = delete;
    CMWorker& operator=(CMWorker const&) = delete;

    /// Queues `task`; the future is ready once it ran. On the worker thread itself the task runs
    /// at once, so a listener that changes a configuration and waits cannot deadlock. After Stop
    /// the task is dropped and the future is ready.
    std::shared_future<void> Post(Task task, std::uint64_t& id);

    bool OnWorkerThread() const;
    /// On the worker thread: runs queued tasks up to and including `id` right here.
    void RunUntil(std::uint64_t id);

    /// Runs what is queued, then joins the thread.
    void Stop();

    /// True on any Configuration Admin worker thread of the process.
    static bool OnAnyWorkerThread();

private:
    struct Item
    {
        std::uint64_t id;
        Task task;
        std::promise<void> done;
    };

    void Run();
    static void Execute(Item& item);

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::shared_ptr<Item>> queue;
    std::uint64_t nextId = 1;
    bool stopping = false;
    std::thread thread;
    std::thread::id threadId;
};

} // namespace cppmicroservices::cm

#endif
