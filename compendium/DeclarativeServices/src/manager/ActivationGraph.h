#ifndef CPPMICROSERVICES_DS_MANAGER_ACTIVATIONGRAPH_H
#define CPPMICROSERVICES_DS_MANAGER_ACTIVATIONGRAPH_H

#include <mutex>
#include <thread>
#include <unordered_map>

namespace cppmicroservices::ds
{

/// Which thread is activating which component configuration, and which thread waits for which
/// activation, over every component of the process (one component's activation reaches
/// another's through the framework, whatever runtime manages it). A thread must not wait for an
/// activation that waits, through other threads' activations, for one of its own: that would
/// deadlock; it takes that component as unavailable instead. The lock is taken inside a
/// component's lock (never the other way round) and nothing is called under it.
class ActivationGraph
{
public:
    static ActivationGraph& Instance();

    /// The calling thread activates `component`.
    void Claim(void const* component);
    void Release(void const* component);
    bool ClaimedByCaller(void const* component) const;
    /// Records that the calling thread waits for the activation of `component`, and returns
    /// true; false, recording nothing, when that activation waits for the calling thread.
    bool BeginWait(void const* component);
    void EndWait();

private:
    mutable std::mutex mutex;
    std::unordered_map<void const*, std::thread::id> activators;
    std::unordered_map<std::thread::id, void const*> waits;
};

} // namespace cppmicroservices::ds

#endif
