#include "ScenarioHooks.h"

#include "ScenarioStore.h"

#include "hoststub/CallHooks.h"
#include "hoststub/Journal.h"

#include <mutex>

namespace hoststub::scenario
{

namespace
{

using store::Action;
using store::PendingThrow;
using store::ScenarioStore;
using store::state;
using store::updateArmed;

class ScenarioHooks final : public CallHooks
{
public:
    bool recording() const noexcept override { return Journal::enabled(); }
    bool armed() const noexcept override { return store::armed(); }

    void record(HostCall call, std::vector<std::string> args) override
    {
        Journal::record(call, std::move(args));
    }

    void pause(HostCall call) override
    {
        // Blocking comes first, so the actions run after the call has been let go and follow
        // whatever was scripted in the meantime.
        waitWhileBlocked(call);
        runActions(call);
    }

    std::optional<ShutdownRequest> requestAt(HostCall call) override
    {
        ScenarioStore& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        const auto it = s.shutdownAt.find(call);
        if (it == s.shutdownAt.end())
        {
            return std::nullopt;
        }
        const ShutdownRequest kind = it->second;
        // A request serves one call. It is erased before updateArmed runs, which would otherwise
        // still count it.
        s.shutdownAt.erase(it);
        updateArmed(s);
        return kind;
    }

    void fault(HostCall call) override
    {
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
                // All pending throws count down together: with counts 1 and 3, this call fires the
                // first entry and the second call after it fires the other. A count has to start
                // at 1 or more to reach zero here.
                if (--pending.remaining == 0)
                {
                    // If several entries come due at the same call, the first in the list is
                    // thrown and the others are used up with it.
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
                // An empty list must not stay behind, because updateArmed looks at whether the map
                // is empty and would keep the flag set.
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

    std::optional<int> answer(HostCall call) override
    {
        ScenarioStore& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        const auto it = s.results.find(call);
        // No entry gives nullopt, which the caller can tell from a scripted result of 0.
        return it == s.results.end() ? std::nullopt : std::optional<int>(it->second);
    }

    std::optional<bool> waitForAllServicesAnswer(const std::string& publisherName) override
    {
        ScenarioStore& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        const auto it = s.waitAnswers.find(publisherName);
        return it == s.waitAnswers.end() ? std::nullopt : std::optional<bool>(it->second);
    }

    std::vector<std::string> publisherNames() override
    {
        ScenarioStore& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        return s.publisherNames;
    }

    std::optional<std::pair<std::u16string, bool>> userStorageRoot() override
    {
        ScenarioStore& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        return s.root;
    }

    bool keepsShutdownHandle() override
    {
        ScenarioStore& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        return s.keepHandle;
    }

    FutureScript future(HostCall call) override
    {
        ScenarioStore& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        const auto it = s.futures.find(call);
        return it == s.futures.end() ? FutureScript{} : it->second;
    }

    bool emptyConnector() override
    {
        ScenarioStore& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        return s.emptyConnector;
    }

    void tookOver(std::vector<std::string> publisherNames) override
    {
        ScenarioStore& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.takenOver = std::move(publisherNames);
    }

private:
    static void waitWhileBlocked(HostCall call)
    {
        ScenarioStore& s = state();
        std::unique_lock<std::mutex> lock(s.mutex);
        const auto it = s.blocks.find(call);
        // A call that takes a block clears armed but leaves the entry, so a second call arriving
        // meanwhile passes here instead of blocking as well.
        if (it == s.blocks.end() || !it->second.armed)
        {
            return;
        }
        it->second.armed = false;
        it->second.reached = true;
        // Both counters are copied before the wait. A release or a reset shows as a difference
        // from these copies, so a spurious wakeup goes back to waiting.
        const std::uint64_t generation = s.generation;
        const std::uint64_t releases = it->second.releases;
        updateArmed(s);
        // Announces the new reached value on the condition variable. Other blocked calls wake too,
        // recheck their own counters and sleep on.
        s.changed.notify_all();
        s.changed.wait(lock,
                       [&]
                       {
                           if (s.generation != generation)
                           {
                               return true;
                           }
                           // Looked up anew, because the wait gives up the mutex and the entry may
                           // be erased meanwhile, which would leave the earlier iterator dangling.
                           const auto found = s.blocks.find(call);
                           return found == s.blocks.end() || found->second.releases != releases;
                       });
    }

    // Run outside the lock: an action may script the scenario or read the journal.
    static void runActions(HostCall call)
    {
        std::vector<Action> actions;
        {
            ScenarioStore& s = state();
            std::lock_guard<std::mutex> lock(s.mutex);
            const auto it = s.actions.find(call);
            if (it == s.actions.end())
            {
                return;
            }
            // Copying the shared pointers keeps each function alive while it runs, even if the
            // script drops it. The entry stays, so the actions run again at the next such call.
            actions = it->second;
        }
        for (const Action& action : actions)
        {
            (*action)();
        }
    }
};

} // namespace

void installHooks()
{
    // Never destroyed: stand-ins may be called while the process exits.
    static CallHooks* const hooks = []
    {
        auto* const instance = new ScenarioHooks;
        installCallHooks(instance);
        return instance;
    }();
    (void)hooks;
}

} // namespace hoststub::scenario
