#ifndef CPPMICROSERVICES_DS_RUNTIME_RUNTIMEWORKER_H
#define CPPMICROSERVICES_DS_RUNTIME_RUNTIMEWORKER_H

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace cppmicroservices::ds
{

/// The thread on which the runtime makes what its introspection service is asked to do (enable,
/// disable), so that the call returns at once with a future of it, as with the library. Tasks
/// run one at a time, in the order posted. The thread is made by the first post.
class RuntimeWorker : public std::enable_shared_from_this<RuntimeWorker>
{
public:
    using Task = std::function<void()>;

    RuntimeWorker() = default;
    /// `thread` is never joinable here: it holds the worker until it ends, and Stop takes it.
    ~RuntimeWorker() = default;
    RuntimeWorker(RuntimeWorker const&) = delete;
    RuntimeWorker& operator=(RuntimeWorker const&) = delete;

    /// Queues `task`; the future is ready once it ran, with what it threw. Once stopped, the
    /// task is dropped and the future is ready at once. When no thread can be made, the task
    /// runs here.
    std::shared_future<void> Post(Task task);

    /// Runs what is queued and joins the thread (called from one of its own tasks, the thread
    /// runs the rest and ends on its own).
    void Stop();

private:
    struct Item
    {
        Task task;
        std::promise<void> done;
    };

    static void Run(Item& item);
    void RunThread();

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Item> queue;
    bool stopping = false;
    std::thread thread;
};

} // namespace cppmicroservices::ds

#endif
