#include "hoststub/StandIn.h"

#include "ScenarioStore.h"

namespace hoststub
{

using store::PendingThrow;
using store::ScenarioStore;
using store::state;
using store::updateArmed;

namespace standin
{

bool scriptArmed() noexcept
{
    return store::armed();
}

void enter(HostCall call, std::vector<std::string> args)
{
    if (journalEnabled())
    {
        Journal::record(call, std::move(args));
    }
    consult(call);
}

void record(HostCall call, std::vector<std::string> args)
{
    if (journalEnabled())
    {
        Journal::record(call, std::move(args));
    }
}

void consult(HostCall call)
{
    if (!scriptArmed())
    {
        return;
    }
    waitIfBlocked(call);
    deliverIfScripted(call);
    throwIfScripted(call);
}

void waitIfBlocked(HostCall call)
{
    if (!scriptArmed())
    {
        return;
    }
    ScenarioStore& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    const auto it = s.blocks.find(call);
    if (it == s.blocks.end() || !it->second.armed)
    {
        return;
    }
    it->second.armed = false;
    it->second.reached = true;
    const std::uint64_t generation = s.generation;
    const std::uint64_t releases = it->second.releases;
    updateArmed(s);
    s.changed.notify_all();
    s.changed.wait(lock,
                   [&]
                   {
                       if (s.generation != generation)
                       {
                           return true;
                       }
                       const auto found = s.blocks.find(call);
                       return found == s.blocks.end() || found->second.releases != releases;
                   });
}

void deliverIfScripted(HostCall call)
{
    if (!scriptArmed())
    {
        return;
    }
    ShutdownRequest kind;
    {
        ScenarioStore& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        const auto it = s.shutdownAt.find(call);
        if (it == s.shutdownAt.end())
        {
            return;
        }
        kind = it->second;
        s.shutdownAt.erase(it);
        updateArmed(s);
    }
    hoststub::deliverShutdown(kind);
}

void throwIfScripted(HostCall call)
{
    if (!scriptArmed())
    {
        return;
    }
    std::exception_ptr error;
    {
        ScenarioStore& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        const auto it = s.throws.find(call);
        if (it == s.throws.end())
        {
            return;
        }
        std::vector<PendingThrow> left;
        for (PendingThrow& pending : it->second)
        {
            if (--pending.remaining == 0)
            {
                if (!error)
                {
                    error = pending.error;
                }
            }
            else
            {
                left.push_back(std::move(pending));
            }
        }
        if (left.empty())
        {
            s.throws.erase(it);
        }
        else
        {
            it->second = std::move(left);
        }
        updateArmed(s);
    }
    if (error)
    {
        std::rethrow_exception(error);
    }
}

void leave(HostCall call, std::vector<std::string> args) noexcept
{
    try
    {
        if (journalEnabled())
        {
            Journal::record(call, std::move(args));
        }
        waitIfBlocked(call);
    }
    catch (...)
    {
        // A destructor reports nothing; a journal that cannot grow loses this entry.
    }
}

std::optional<int> result(HostCall call)
{
    ScenarioStore& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const auto it = s.results.find(call);
    if (it == s.results.end())
    {
        return std::nullopt;
    }
    return it->second;
}

bool boolResult(HostCall call)
{
    return result(call).value_or(1) != 0;
}

FutureScript futureScript(HostCall call)
{
    ScenarioStore& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const auto it = s.futures.find(call);
    return it == s.futures.end() ? FutureScript{} : it->second;
}

bool emptyConnector()
{
    ScenarioStore& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.emptyConnector;
}

int addResetHook(std::function<void()> hook)
{
    ScenarioStore& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const int id = s.nextHookId++;
    s.resetHooks.emplace(id, std::move(hook));
    return id;
}

void removeResetHook(int id) noexcept
{
    ScenarioStore& s = state();
    std::function<void()> removed;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        const auto it = s.resetHooks.find(id);
        if (it == s.resetHooks.end())
        {
            return;
        }
        removed = std::move(it->second);
        s.resetHooks.erase(it);
    }
}

} // namespace standin

} // namespace hoststub
