#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace connector
{

// The state that a connector operation shares with its futures. The connector changes status
// (and stores the exception before it sets status 2) only while it holds mutex, then notifies.
struct FutureState
{
    enum Status : std::int32_t
    {
        Pending = 0,
        Completed = 1,
        Failed = 2,
        Cancelled = 3,
    };

    std::mutex mutex;
    std::condition_variable settled;
    std::unique_ptr<std::exception_ptr> exception = std::make_unique<std::exception_ptr>();
    std::function<void()> continuation;
    std::int32_t status = Pending;
    bool retrieved = false;
};

// The outcome of one asynchronous connector operation. It carries no value.
class ConnectorFuture
{
public:
    explicit ConnectorFuture(std::shared_ptr<FutureState> state)
        : m_state(std::move(state)), m_valid(m_state != nullptr)
    {
    }

    ConnectorFuture(ConnectorFuture&& other) noexcept
        : m_state(std::move(other.m_state)), m_valid(other.m_valid.exchange(false))
    {
    }

    ConnectorFuture(const ConnectorFuture&) = delete;
    ConnectorFuture& operator=(const ConnectorFuture&) = delete;
    ConnectorFuture& operator=(ConnectorFuture&&) = delete;

    // Does not wait: the state goes with its last reference, and the connector keeps its own.
    ~ConnectorFuture()
    {
        m_valid.exchange(false);
        m_state.reset();
    }

    void get()
    {
        if (!m_valid.load())
        {
            throw std::runtime_error("Future state isn't valid!");
        }
        // Our own reference keeps the state alive through the wait even if the future is
        // released on another thread meanwhile.
        const std::shared_ptr<FutureState> state = m_state;
        std::unique_lock<std::mutex> lock(state->mutex);
        if (state->retrieved || state->continuation)
        {
            throw std::runtime_error(
                "Future already returned it's value or has an associated continuation.");
        }
        state->retrieved = true;
        state->settled.wait(lock, [&state] { return state->status != FutureState::Pending; });
        switch (state->status)
        {
        case FutureState::Completed:
            lock.unlock();
            return;
        case FutureState::Failed:
            std::rethrow_exception(*state->exception);
        case FutureState::Cancelled:
            throw std::runtime_error("Future has been cancelled.");
        default:
            throw std::runtime_error("Invalid Future state reached.");
        }
    }

    bool valid() const { return m_valid.load(); }

private:
    std::shared_ptr<FutureState> m_state;
    std::atomic<bool> m_valid;
};

} // namespace connector
