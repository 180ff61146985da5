#include "agent/utils/CountDownLatch.h"

#include "hoststub/StandIn.h"

#include <string>

namespace agent::utils
{

namespace standin = hoststub::standin;

// Journal and scenario are each one atomic load away while off, so that a latch in a benchmark or
// soak loop costs no more than its mutex.
CountDownLatch::CountDownLatch(std::uint32_t count) : m_count(count)
{
    if (standin::recording())
    {
        standin::record(hoststub::HostCall::LatchConstructor, {std::to_string(count)});
    }
    if (standin::armed())
    {
        standin::consult(hoststub::HostCall::LatchConstructor);
    }
}

CountDownLatch::~CountDownLatch()
{
    if (standin::recording())
    {
        standin::leave(hoststub::HostCall::LatchDestructor);
    }
}

void CountDownLatch::countDown()
{
    if (standin::recording())
    {
        standin::record(hoststub::HostCall::LatchCountDown);
    }
    if (standin::armed())
    {
        standin::consult(hoststub::HostCall::LatchCountDown);
    }
    // Notified under the lock: a waiter that sees zero may destroy the latch at once.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_count > 0 && --m_count == 0)
    {
        m_opened.notify_all();
    }
}

void CountDownLatch::wait()
{
    if (standin::recording())
    {
        standin::record(hoststub::HostCall::LatchWait);
    }
    if (standin::armed())
    {
        standin::consult(hoststub::HostCall::LatchWait);
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    m_opened.wait(lock, [this] { return m_count == 0; });
}

} // namespace agent::utils
