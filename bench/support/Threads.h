#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <sys/types.h>

// Thread plumbing shared by the benchmarks that time a wake-up across threads.
namespace benchsupport
{

// The bare handoff that the latch and the shutdown path are measured against: one flag under a
// mutex, one condition variable, nothing else. NotifyUnderLock = true notifies before unlocking,
// as a latch must when its waiter may destroy it as soon as it sees it open; the woken thread
// then may have to wait for the mutex once more.
template <bool NotifyUnderLock>
class BasicGate
{
public:
    void countDown()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_open = true;
        if (NotifyUnderLock)
        {
            m_opened.notify_all();
            return;
        }
        lock.unlock();
        m_opened.notify_one();
    }

    void wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_opened.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

using BareGate = BasicGate<false>;
using BareGateNotifyUnderLock = BasicGate<true>;

// A counter that threads raise and wait for; used only for the untimed coordination around a
// measurement.
class Signal
{
public:
    void raise();
    std::uint64_t value();
    // False when `target` was not reached within the timeout.
    bool waitFor(std::uint64_t target, std::chrono::milliseconds timeout);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_count = 0;
};

pid_t currentThreadId();

// A benchmark whose set-up broke cannot be measured: says what broke and ends the program.
void require(bool condition, const char* what);

// Whether thread `tid` of this process sleeps in a futex wait on an address inside
// [begin, begin + length): that is, blocked on a mutex or condition variable that lives there.
bool sleepsInFutexWithin(pid_t tid, const void* begin, std::size_t length);

// Waits until sleepsInFutexWithin holds, or the timeout passes. The kernel offers no primitive
// that reports another thread falling asleep, so this looks at /proc between yields; it runs
// only outside the timed part of a benchmark.
bool waitUntilSleepsWithin(pid_t tid, const void* begin, std::size_t length,
                           std::chrono::milliseconds timeout);

// Nanoseconds of the steady clock, comparable across threads.
inline std::int64_t nowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace benchsupport
