#include "FutureWorker.h"

#include "hoststub/ConnectorProbe.h"

#include <stdexcept>
#include <utility>

namespace connectorstub
{

FutureWorker& FutureWorker::instance()
{
    // A static object: its destructor joins the thread at library unload or process exit.
    static FutureWorker worker;
    return worker;
}

FutureWorker::~FutureWorker()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
    {
        m_thread.join();
    }
}

void FutureWorker::settleAfter(std::shared_ptr<connector::FutureState> state,
                               hoststub::FutureScript script, std::function<void()> onCompleted)
{
    const auto due = std::chrono::steady_clock::now() + script.delay;
    Task task{std::move(state), std::move(script), std::move(onCompleted)};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_stopping)
        {
            if (!m_thread.joinable())
            {
                m_thread = std::thread(&FutureWorker::run, this);
            }
            m_tasks.emplace(due, std::move(task));
            m_wake.notify_all();
            return;
        }
    }
    // The library is going: nobody would settle it later.
    settleGuarded(task);
}

void FutureWorker::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;)
    {
        if (m_tasks.empty())
        {
            if (m_stopping)
            {
                return;
            }
            m_wake.wait(lock);
            continue;
        }
        const auto next = m_tasks.begin();
        if (!m_stopping && std::chrono::steady_clock::now() < next->first)
        {
            m_wake.wait_until(lock, next->first);
            continue;
        }
        Task task = std::move(next->second);
        m_tasks.erase(next);
        lock.unlock();
        settleGuarded(task);
        task = Task{};
        lock.lock();
    }
}

void FutureWorker::settleGuarded(Task& task) noexcept
{
    try
    {
        settle(task);
    }
    catch (...)
    {
        // A throwing continuation must not take the connector's thread down; the state is
        // settled before any of them runs.
    }
}

void FutureWorker::settle(Task& task)
{
    if (task.script.status == connector::FutureState::Completed && task.onCompleted)
    {
        task.onCompleted();
    }
    // Counted before the status is visible, so that whoever sees the future settled also sees
    // it counted.
    countSettled();
    connector::FutureState& state = *task.state;
    std::function<void()> continuation;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (task.script.status == connector::FutureState::Failed)
        {
            // The exception is in place before the status says that there is one.
            *state.exception =
                task.script.error
                    ? task.script.error
                    : std::make_exception_ptr(std::runtime_error("connector operation failed"));
        }
        state.status = task.script.status;
        continuation = state.continuation;
    }
    state.settled.notify_all();
    if (continuation)
    {
        continuation();
    }
}

void FutureWorker::countSettled()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_settled;
    m_settledChanged.notify_all();
}

std::uint64_t FutureWorker::settledCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_settled;
}

bool FutureWorker::waitForSettled(std::uint64_t count, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The count is cumulative: a caller that read 7 and then starts two operations waits for 9.
    return m_settledChanged.wait_for(lock, timeout, [&] { return m_settled >= count; });
}

} // namespace connectorstub

namespace hoststub
{

std::uint64_t ConnectorProbe::settledCount()
{
    return connectorstub::FutureWorker::instance().settledCount();
}

bool ConnectorProbe::waitForSettled(std::uint64_t count, std::chrono::milliseconds timeout)
{
    return connectorstub::FutureWorker::instance().waitForSettled(count, timeout);
}

} // namespace hoststub
