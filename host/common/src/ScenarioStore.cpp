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

bool keepsShutdownHandle() noexcept
{
    ScenarioStore& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.keepHandle;
}

void setTakenOver(TakenOver taken)
{
    ScenarioStore& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.takenOver = std::move(taken);
}

} // namespace detail

} // namespace hoststub
