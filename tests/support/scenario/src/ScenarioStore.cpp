/*
 * Holds the one scenario store and the atomic flag that tells, without taking the store's mutex,
 * whether a scripted event is waiting.
 */
#include "ScenarioStore.h"

#include "ScenarioHooks.h"

#include <atomic>

namespace hoststub::store
{

namespace
{

// Whether throws, blocks, shutdown requests or actions wait to fire.
std::atomic<bool> g_armed{false};

} // namespace

ScenarioStore& state()
{
    static ScenarioStore* const instance = []
    {
        // installHooks must not call state() itself, since that would re-enter this static's
        // initialisation.
        scenario::installHooks();
        return new ScenarioStore;
    }();
    return *instance;
}

void updateArmed(const ScenarioStore& s)
{
    bool any = !s.shutdownAt.empty() || !s.throws.empty() || !s.actions.empty();
    for (const auto& entry : s.blocks)
    {
        any = any || entry.second.armed || entry.second.reached;
    }
    g_armed.store(any, std::memory_order_release);
}

bool armed() noexcept
{
    return g_armed.load(std::memory_order_acquire);
}

} // namespace hoststub::store
