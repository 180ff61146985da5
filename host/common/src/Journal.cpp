/*
 * Keeps the process-wide, ordered list of recorded calls and lets other threads wait for a call to
 * appear. Recording appends the entry and raises a per-call counter under one mutex, then wakes
 * waiters and runs the listener after the mutex is released. Two switches suppress recording: a
 * global flag, and a per-thread depth raised by QuietScope.
 */
#include "hoststub/Journal.h"
#include "hoststub/StandIn.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace hoststub
{

namespace
{

using Listener = std::function<void(const Entry&)>;

// The mutex guards every other field. counts mirrors entries, one counter per call, so that
// counting and the wait predicate need not scan the list; the two must change together.
struct JournalState
{
    std::mutex mutex;
    std::condition_variable recorded;
    std::vector<Entry> entries;
    std::array<std::size_t, hostCallCount> counts{};
    std::shared_ptr<const Listener> listener;
};

// Never destroyed: objects handed out may be released while the process exits, after the
// statics of this library would be gone, and their destructors still journal.
JournalState& state()
{
    static JournalState* const instance = new JournalState;
    return *instance;
}

std::atomic<bool> g_enabled{true};
// A depth rather than a flag, so that scopes can nest: after two scopes open and the inner one
// closes, it is 1 and the thread is still quiet.
thread_local int t_quiet = 0;

// The caller must hold the mutex of s.
std::size_t countLocked(const JournalState& s, HostCall call)
{
    return s.counts[static_cast<std::size_t>(call)];
}

} // namespace

void Journal::record(HostCall call, std::vector<std::string> args)
{
    if (!g_enabled.load(std::memory_order_relaxed) || t_quiet > 0)
    {
        return;
    }
    JournalState& s = state();
    Entry entry{call, std::move(args)};
    std::shared_ptr<const Listener> listener;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.entries.push_back(entry);
        ++s.counts[static_cast<std::size_t>(call)];
        // The shared copy keeps the listener alive through the call below, even if setListener
        // replaces it meanwhile. For the same reason a replaced listener may still get one entry
        // already under way.
        listener = s.listener;
    }
    // Wakes all waiters, since each may be waiting for a different call or number.
    s.recorded.notify_all();
    if (listener)
    {
        (*listener)(entry);
    }
}

// Resets counters with the entries, so waitFor counts from here on. The listener stays set.
void Journal::clear()
{
    JournalState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.entries.clear();
    s.counts.fill(0);
}

std::vector<Entry> Journal::entries()
{
    JournalState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.entries;
}

std::vector<HostCall> Journal::calls()
{
    JournalState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::vector<HostCall> calls;
    calls.reserve(s.entries.size());
    for (const Entry& entry : s.entries)
    {
        calls.push_back(entry.call);
    }
    return calls;
}

std::size_t Journal::count(HostCall call)
{
    JournalState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return countLocked(s, call);
}

// Earlier entries count too: if the call was already recorded twice since the last clear, times =
// 2 returns true without blocking. On timeout the result is the predicate's last value.
bool Journal::waitFor(HostCall call, std::chrono::milliseconds timeout, std::size_t times)
{
    JournalState& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    return s.recorded.wait_for(lock, timeout, [&] { return countLocked(s, call) >= times; });
}

void Journal::setEnabled(bool enabled)
{
    g_enabled.store(enabled, std::memory_order_relaxed);
}

void Journal::setListener(std::function<void(const Entry&)> listener)
{
    // An empty function becomes a null pointer, which record takes as no listener.
    auto shared = listener ? std::make_shared<const Listener>(std::move(listener)) : nullptr;
    JournalState& s = state();
    std::shared_ptr<const Listener> old;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        old = std::exchange(s.listener, std::move(shared));
    }
    // The old listener goes outside the lock: its captures may journal when destroyed.
}

std::ostream& operator<<(std::ostream& out, HostCall call)
{
    return out << nameOf(call);
}

std::ostream& operator<<(std::ostream& out, const Entry& entry)
{
    out << entry.call;
    for (const std::string& arg : entry.args)
    {
        out << " [" << arg << "]";
    }
    return out;
}

namespace standin
{

bool journalEnabled() noexcept
{
    return g_enabled.load(std::memory_order_relaxed) && t_quiet == 0;
}

QuietScope::QuietScope() noexcept
{
    ++t_quiet;
}

QuietScope::~QuietScope()
{
    --t_quiet;
}

} // namespace standin

} // namespace hoststub
