/*
 * Keeps an in-memory log of calls behind one process-wide mutex and lets a thread block until a
 * given call has been logged. Recording appends the entry and raises its per-name tally under the
 * lock, then wakes the waiters and runs the listener after the lock is released. Readers get
 * copies, so no caller holds a reference into the log. The on/off switch covers the whole process,
 * while the quiet depth silences just the thread that raised it.
 */
#include "hoststub/Journal.h"
#include "hoststub/StandIn.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace hoststub
{

namespace
{

using Listener = std::function<void(const Entry&)>;

struct JournalState
{
    std::mutex mutex;
    std::condition_variable recorded;
    std::vector<Entry> entries;
    // Entries per call name, kept in step with the entries by record and clear, so that waitFor
    // can test its condition without scanning the log.
    std::unordered_map<std::string, std::size_t> counts;
    // Shared so that record can take a reference under the lock and call it afterwards, even if
    // setListener replaces it in between.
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
// A depth, not a flag: when an inner QuietScope ends, the thread stays quiet until the outer one
// ends too.
thread_local int t_quiet = 0;

std::size_t countLocked(const JournalState& s, const std::string& call)
{
    const auto it = s.counts.find(call);
    return it == s.counts.end() ? 0 : it->second;
}

} // namespace

void Journal::record(std::string call, std::vector<std::string> args)
{
    if (!g_enabled.load(std::memory_order_relaxed) || t_quiet > 0)
    {
        return;
    }
    JournalState& s = state();
    Entry entry{std::move(call), std::move(args)};
    std::shared_ptr<const Listener> listener;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.entries.push_back(entry);
        ++s.counts[entry.call];
        listener = s.listener;
    }
    s.recorded.notify_all();
    if (listener)
    {
        (*listener)(entry);
    }
}

void Journal::clear()
{
    JournalState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.entries.clear();
    s.counts.clear();
}

std::vector<Entry> Journal::entries()
{
    JournalState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.entries;
}

std::vector<std::string> Journal::calls()
{
    JournalState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::vector<std::string> calls;
    calls.reserve(s.entries.size());
    for (const Entry& entry : s.entries)
    {
        calls.push_back(entry.call);
    }
    return calls;
}

std::size_t Journal::count(const std::string& call)
{
    JournalState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return countLocked(s, call);
}

bool Journal::waitFor(const std::string& call, std::chrono::milliseconds timeout, std::size_t times)
{
    JournalState& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    // The tally is tested before sleeping, so calls already recorded count. A clear during the
    // wait starts the tally from zero again.
    return s.recorded.wait_for(lock, timeout, [&] { return countLocked(s, call) >= times; });
}

void Journal::setEnabled(bool enabled)
{
    g_enabled.store(enabled, std::memory_order_relaxed);
}

void Journal::setListener(std::function<void(const Entry&)> listener)
{
    auto shared = listener ? std::make_shared<const Listener>(std::move(listener)) : nullptr;
    JournalState& s = state();
    std::shared_ptr<const Listener> old;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        old = std::exchange(s.listener, std::move(shared));
    }
    // The old listener goes outside the lock: its captures may journal when destroyed.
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
