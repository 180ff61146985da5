/*
 * Keeps a wait-for graph in two maps under one mutex: component to activating thread, and thread
 * to awaited component. BeginWait follows them alternately and refuses a wait that would close a
 * cycle. Claim and Release maintain the first map, while BeginWait and EndWait maintain the
 * second.
 */
#include "manager/ActivationGraph.h"

namespace cppmicroservices::ds
{

ActivationGraph& ActivationGraph::Instance()
{
    static ActivationGraph graph;
    return graph;
}

void ActivationGraph::Claim(void const* component)
{
    std::lock_guard<std::mutex> lock(mutex);
    activators[component] = std::this_thread::get_id();
}

void ActivationGraph::Release(void const* component)
{
    std::lock_guard<std::mutex> lock(mutex);
    activators.erase(component);
}

bool ActivationGraph::ClaimedByCaller(void const* component) const
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = activators.find(component);
    return it != activators.end() && it->second == std::this_thread::get_id();
}

bool ActivationGraph::BeginWait(void const* component)
{
    std::thread::id const self = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(mutex);
    // Each thread waits for one activation at most, so the waits form a chain: follow it.
    for (void const* awaited = component;;)
    {
        auto activator = activators.find(awaited);
        if (activator == activators.end())
        {
            break;
        }
        // If T2 activates B while waiting for A, which T1 activates, then T1 asking to wait for B
        // follows B, T2, A, T1 and gets false.
        if (activator->second == self)
        {
            return false;
        }
        auto next = waits.find(activator->second);
        if (next == waits.end())
        {
            break;
        }
        awaited = next->second;
    }
    // Recorded under the same lock as the check, so two threads cannot both pass before either
    // wait is visible.
    waits[self] = component;
    return true;
}

void ActivationGraph::EndWait()
{
    std::lock_guard<std::mutex> lock(mutex);
    waits.erase(std::this_thread::get_id());
}

} // namespace cppmicroservices::ds
