/*
 * Owns the process-wide scenario store and the look-ups that copy answers out of it. Beside the
 * data guarded by the mutex stands an atomic count of armed items, which lets a call see without
 * locking that nothing is scripted. Code that changes throws, blocks or shutdown requests has to
 * call updateArmed before it unlocks, or that shortcut goes wrong.
 */
#include "ScenarioStore.h"
#include "ScenarioLookups.h"

#include <atomic>

namespace hoststub
{

namespace store
{

namespace
{

// How many throws, blocks and shutdown requests wait to fire.
std::atomic<int> g_armed{0};

} // namespace

// Never destroyed, for the same reason as the journal: releases during exit still consult it.
ScenarioStore& state()
{
    static ScenarioStore* const instance = new ScenarioStore;
    return *instance;
}

void updateArmed(const ScenarioStore& s)
{
    // Counted afresh from the maps: one request, two throws under one call and one armed block
    // give 1 + 2 + 1 = 4.
    int count = static_cast<int>(s.shutdownAt.size());
    for (const auto& entry : s.throws)
    {
        count += static_cast<int>(entry.second.size());
    }
    for (const auto& entry : s.blocks)
    {
        // A released block stays in the map but adds nothing.
        count += entry.second.armed || entry.second.reached ? 1 : 0;
    }
    g_armed.store(count, std::memory_order_release);
}

bool armed() noexcept
{
    // Only a hint: the script may change right after, so the steps look again under the lock.
    return g_armed.load(std::memory_order_acquire) > 0;
}

} // namespace store

using store::ScenarioStore;
using store::state;
using store::TakenOver;

namespace detail
{

bool realHost()
{
    ScenarioStore& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.realHost;
}

std::pair<std::u16string, bool> userStorageRoot()
{
    ScenarioStore& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return {s.rootText, s.rootFlag};
}

std::vector<std::string> publisherNames()
{
    ScenarioStore& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.publisherNames;
}

std::optional<bool> waitForAllServicesAnswer(const std::string& publisherName)
{
    ScenarioStore& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const auto it = s.waitAnswers.find(publisherName);
    if (it == s.waitAnswers.end())
    {
        return std::nullopt;
    }
    return it->second;
}

void publishHandle(std::uint64_t owner, std::shared_ptr<nexa::Shutdown> handle)
{
    ScenarioStore& s = state();
    std::shared_ptr<nexa::Shutdown> old;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        old = std::exchange(s.handle, std::move(handle));
        s.handleOwner = owner;
    }
    // `old` goes here, outside the lock: it may be the last reference to a handle.
}

void giveUpHandle(std::uint64_t owner) noexcept
{
    ScenarioStore& s = state();
    std::shared_ptr<nexa::Shutdown> old;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // A later owner may have filled the slot: if 1 gives up after 2 has published, the handle
        // of 2 stays.
        if (s.keepHandle || s.handleOwner != owner || owner == 0)
        {
            return;
        }
        // `old` is declared outside the block, so the handle is dropped after the mutex is free.
        old = std::move(s.handle);
        s.handle.reset();
        s.handleOwner = 0;
    }
}

void setTakenOver(TakenOver taken)
{
    ScenarioStore& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.takenOver = std::move(taken);
}

} // namespace detail

} // namespace hoststub
