#pragma once

#include "connector/ConnectorFuture.h"
#include "hoststub/CallHooks.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace connectorstub
{

// The connector's own thread: settles the states of asynchronous operations as their scripts
// say, each after its delay. One thread and one queue ordered by due time; the thread starts
// with the first operation and is joined when the library goes (what is still queued then is
// settled at once, so that no waiter is left hanging).
class FutureWorker
{
public:
    static FutureWorker& instance();

    FutureWorker() = default;
    ~FutureWorker();
    FutureWorker(const FutureWorker&) = delete;
    FutureWorker& operator=(const FutureWorker&) = delete;

    // `onCompleted` runs on the worker, outside every lock, before a status of 1 is set: what the
    // operation does is in place, and counted as settled, when its future reports it.
    void settleAfter(std::shared_ptr<connector::FutureState> state, hoststub::FutureScript script,
                     std::function<void()> onCompleted);

    std::uint64_t settledCount();
    bool waitForSettled(std::uint64_t count, std::chrono::milliseconds timeout);

private:
    struct Task
    {
        std::shared_ptr<connector::FutureState> state;
        hoststub::FutureScript script;
        std::function<void()> onCompleted;
    };

    void run();
    void settle(Task& task);
    void settleGuarded(Task& task) noexcept;
    void countSettled();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_settledChanged;
    std::multimap<std::chrono::steady_clock::time_point, Task> m_tasks;
    std::uint64_t m_settled = 0;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace connectorstub
