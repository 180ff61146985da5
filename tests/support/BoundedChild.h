#pragma once

// A scenario that may deadlock, run in a child process: a deadlock then fails the test after the
// bound instead of hanging it, and the threads caught in it end with the child.

#include "Bound.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>

namespace velatest
{

// Forks; the child runs `scenario` and exits with what it returns (0 = as expected; what it
// found wrong it writes to stderr, which the test's output shows). Call it while the test
// program runs no other thread. The parent waits for the child at most `limit` and kills it if it
// is still running then.
inline ::testing::AssertionResult runInChild(const std::function<int()>& scenario,
                                             std::chrono::milliseconds limit = bound)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
    {
        return ::testing::AssertionFailure() << "pipe2 failed: errno " << errno;
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
    {
        ::close(ends[0]);
        ::close(ends[1]);
        return ::testing::AssertionFailure() << "fork failed: errno " << errno;
    }
    if (child == 0)
    {
        ::close(ends[0]);
        int status = 1;
        try
        {
            status = scenario();
        }
        catch (const std::exception& e)
        {
            std::fprintf(stderr, "the scenario threw: %s\n", e.what());
        }
        std::fflush(nullptr);
        // Nothing of the parent's is to run again here: no exit handlers, no destructors.
        ::_exit(status);
    }
    ::close(ends[1]);
    // The child's end of the pipe closes when it exits: that is the end of the wait.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool ended = false;
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd end{ends[0], POLLIN, 0};
        const int ready = ::poll(&end, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (ready < 0 && errno == EINTR)
        {
            continue;
        }
        ended = ready > 0;
        break;
    }
    if (!ended)
    {
        ::kill(child, SIGKILL);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    ::close(ends[0]);
    if (!ended)
    {
        return ::testing::AssertionFailure()
               << "the scenario did not end within " << limit.count() << " ms: it deadlocked";
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        return ::testing::AssertionFailure()
               << "the scenario failed (wait status " << status << "); its output says why";
    }
    return ::testing::AssertionSuccess();
}

} // namespace velatest
