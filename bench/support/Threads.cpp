/*
 * Coordinates benchmark threads in two ways: a counting signal for cooperating threads, and a look
 * at the kernel's view of a thread to learn that it has really gone to sleep. The second polls
 * /proc, yielding between reads, until the address waited on lies in the given range or the
 * deadline passes.
 */
#include "Threads.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace benchsupport
{

void Signal::raise()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_count;
    }
    // Waiters may have different targets, so waking just one could pick a thread whose target is
    // not yet reached.
    m_changed.notify_all();
}

std::uint64_t Signal::value()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
}

bool Signal::waitFor(std::uint64_t target, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The count never falls and is tested before sleeping, so a raise that came earlier is not
    // missed.
    return m_changed.wait_for(lock, timeout, [&] { return m_count >= target; });
}

void require(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "benchmark set-up failed: %s\n", what);
        std::abort();
    }
}

pid_t currentThreadId()
{
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

bool sleepsInFutexWithin(pid_t tid, const void* begin, std::size_t length)
{
    // /proc/<pid>/task/<tid>/syscall: "<number> <arg1> <arg2> ..." while the thread is in a
    // system call; the first argument of futex is the address waited on.
    const std::string path =
        "/proc/self/task/" + std::to_string(static_cast<long>(tid)) + "/syscall";
    std::ifstream file(path);
    long number = -1;
    std::string firstArgument;
    // A thread that is running shows a word instead of a number, so extraction fails and the
    // answer is false.
    if (!(file >> number >> firstArgument) || number != SYS_futex)
    {
        return false;
    }
    const auto address =
        static_cast<std::uintptr_t>(std::strtoull(firstArgument.c_str(), nullptr, 16));
    const auto low = reinterpret_cast<std::uintptr_t>(begin);
    // The end is exclusive: with low 0x1000 and length 0x40, 0x103f matches and 0x1040 does not.
    return address >= low && address < low + length;
}

bool waitUntilSleepsWithin(pid_t tid, const void* begin, std::size_t length,
                           std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!sleepsInFutexWithin(tid, begin, length))
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

} // namespace benchsupport
