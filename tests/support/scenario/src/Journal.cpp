/*
 * Appends each recorded call to a list and a per-call counter under one mutex, then wakes threads
 * blocked in waitFor. Readers get copies made under that lock, so they can go through them while
 * other threads record. Reaching the state for the first time also installs the scenario hooks.
 */
#include "hoststub/Journal.h"

#include "ScenarioHooks.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace hoststub
{

namespace
{

// counts[c] equals the number of entries whose call is c, so both must change under one lock; it
// spares count and waitFor a scan.
struct JournalState
{
    std::mutex mutex;
    std::condition_variable recorded;
    std::vector<Entry> entries;
    std::array<std::size_t, hostCallCount> counts{};
};

// Never destroyed: objects handed out may be released while the process exits, after the
// statics of this library would be gone, and their destructors still journal.
JournalState& state()
{
    static JournalState* const instance = []
    {
        scenario::installHooks();
        return new JournalState;
    }();
    return *instance;
}

// Read without the mutex; relaxed suffices because no other data is published through it.
std::atomic<bool> g_enabled{true};

// The caller must hold s.mutex.
std::size_t countLocked(const JournalState& s, HostCall call)
{
    return s.counts[static_cast<std::size_t>(call)];
}

} // namespace

void Journal::record(HostCall call, std::vector<std::string> args)
{
    if (!enabled())
    {
        return;
    }
    JournalState& s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.entries.push_back(Entry{call, std::move(args)});
        ++s.counts[static_cast<std::size_t>(call)];
    }
    s.recorded.notify_all();
}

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

bool Journal::waitFor(HostCall call, std::chrono::milliseconds timeout, std::size_t times)
{
    JournalState& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    // Calls recorded since the last clear count too, so one made before the wait satisfies it; a
    // clear during the wait starts the count again from 0.
    return s.recorded.wait_for(lock, timeout, [&] { return countLocked(s, call) >= times; });
}

void Journal::setEnabled(bool enabled)
{
    // Called for its side effect: even disabling first installs the hooks.
    state();
    g_enabled.store(enabled, std::memory_order_relaxed);
}

bool Journal::enabled() noexcept
{
    return g_enabled.load(std::memory_order_relaxed);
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

} // namespace hoststub
