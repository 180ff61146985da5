/*
 * Writes a test's script into one shared store, under the store's mutex. Arguments are checked
 * before the lock is taken, so a refused request throws std::invalid_argument and leaves the
 * script as it was. Blocking is a handshake over the store's condition variable: blockAt arms,
 * waitUntilBlocked sleeps until the call is reached, and release lets it go. Settings carry over
 * from one test to the next until reset drops them.
 */
#include "hoststub/Scenario.h"

#include "hoststub/ConnectorProbe.h"

#include "ScenarioStore.h"

#include <stdexcept>

namespace hoststub
{

using store::Block;
using store::PendingThrow;
using store::ScenarioStore;
using store::state;
using store::updateArmed;

namespace
{

bool isFutureCall(HostCall call)
{
    return call == HostCall::StopAsync || call == HostCall::ShutdownAsync;
}

std::string named(HostCall call)
{
    return std::string("(") + nameOf(call) + ")";
}

// The calls whose answer the stand-ins take from the scenario. The conflict check is not among
// them: it is always the real one.
bool answersFromScenario(HostCall call)
{
    // An allowlist: a call added to HostCall is refused by setResult until it is listed here.
    switch (call)
    {
    case HostCall::ConfigureStorageRoots:
    case HostCall::WaitForInProcessDiscoveryAndRegisterAgent:
    case HostCall::WaitForServiceDependencies:
    case HostCall::WaitForConfigurations:
    case HostCall::PublishAgentRegistration:
    case HostCall::WaitForAllServices:
    case HostCall::SetOption:
    case HostCall::Start:
        return true;
    default:
        return false;
    }
}

} // namespace

void Scenario::reset()
{
    ScenarioStore& s = state();
    std::map<HostCall, std::vector<store::Action>> actions;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        ++s.generation;
        s.results.clear();
        s.throws.clear();
        s.blocks.clear();
        s.shutdownAt.clear();
        // Swapping empties the store's map while the actions live on in the local one, to be
        // destroyed once the mutex is free.
        actions.swap(s.actions);
        s.publisherNames.clear();
        s.waitAnswers.clear();
        s.root.reset();
        s.keepHandle = false;
        s.takenOver.clear();
        s.futures.clear();
        s.emptyConnector = false;
        updateArmed(s);
    }
    // This does not end a waitUntilBlocked in progress: with the blocks gone its condition is
    // false, so it sleeps on until its timeout or a newly reached block.
    s.changed.notify_all();
    // Outside the lock: dropping the handle or an action may run destructors that journal.
    actions.clear();
    forgetPublishedShutdownHandle();
    ConnectorProbe::forgetSettings();
    // Last, so that whatever the destructors above journaled is wiped as well.
    Journal::clear();
}

void Scenario::setResult(HostCall call, int value)
{
    if (!answersFromScenario(call))
    {
        throw std::invalid_argument("Scenario::setResult" + named(call) +
                                    ": the call takes no scripted answer");
    }
    ScenarioStore& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.results[call] = value;
}

void Scenario::throwAt(HostCall call, std::exception_ptr error, int occurrence)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so it is refused here, where the
    // test made the mistake.
    if (!error)
    {
        throw std::invalid_argument("Scenario::throwAt" + named(call) + ": no exception given");
    }
    if (occurrence < 1)
    {
        throw std::invalid_argument("Scenario::throwAt" + named(call) + ": occurrence " +
                                    std::to_string(occurrence) + " is not 1 or more");
    }
    ScenarioStore& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Throws add up, so one call can have several pending, whereas a second setResult replaces the
    // first.
    s.throws[call].push_back(PendingThrow{occurrence, std::move(error)});
    // Needed, with the lock still held, after each change to throws, blocks, shutdownAt or
    // actions; the setters of plain answers do without it.
    updateArmed(s);
}

void Scenario::blockAt(HostCall call)
{
    ScenarioStore& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Reuses the entry of an earlier block if there is one, so its count of releases carries on.
    Block& block = s.blocks[call];
    block.armed = true;
    updateArmed(s);
}

bool Scenario::waitUntilBlocked(HostCall call, std::chrono::milliseconds timeout)
{
    ScenarioStore& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    // release sets reached back to false, so this has to be called before it; afterwards it would
    // sleep through the whole timeout and return false. Looking up with find keeps a mere wait
    // from adding a block.
    return s.changed.wait_for(lock, timeout,
                              [&]
                              {
                                  const auto it = s.blocks.find(call);
                                  return it != s.blocks.end() && it->second.reached;
                              });
}

void Scenario::release(HostCall call)
{
    ScenarioStore& s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        const auto it = s.blocks.find(call);
        if (it == s.blocks.end())
        {
            return;
        }
        // A block not reached yet is disarmed, so the call will not stop at it.
        it->second.armed = false;
        it->second.reached = false;
        // Only goes up, while the two flags are reset, so a release still shows after the call has
        // been armed again.
        ++it->second.releases;
        updateArmed(s);
    }
    s.changed.notify_all();
}

void Scenario::requestShutdownAt(HostCall call, ShutdownRequest kind)
{
    ScenarioStore& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // One request per call: a later one replaces the earlier.
    s.shutdownAt[call] = kind;
    updateArmed(s);
}

void Scenario::onCall(HostCall call, std::function<void()> action)
{
    // An empty std::function would throw std::bad_function_call only when invoked, far from the
    // test's mistake.
    if (!action)
    {
        throw std::invalid_argument("Scenario::onCall" + named(call) + ": no action given");
    }
    // Shared ownership lets whoever holds a copy of the pointer keep the action alive after reset
    // has dropped the store's own.
    auto shared = std::make_shared<const std::function<void()>>(std::move(action));
    ScenarioStore& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.actions[call].push_back(std::move(shared));
    updateArmed(s);
}

void Scenario::setRecords(std::vector<std::string> publisherNames)
{
    ScenarioStore& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.publisherNames = std::move(publisherNames);
}

void Scenario::setWaitForAllServices(const std::string& publisherName, bool result)
{
    ScenarioStore& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Kept apart from the records, so an answer may be set before or after setRecords names its
    // publisher.
    s.waitAnswers[publisherName] = result;
}

void Scenario::setUserStorageRoot(std::u16string text, bool flag)
{
    ScenarioStore& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // reset leaves this empty instead of storing a root, so empty stands for the default.
    s.root.emplace(std::move(text), flag);
}

void Scenario::setKeepShutdownHandle(bool keep)
{
    ScenarioStore& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.keepHandle = keep;
}

std::weak_ptr<nexa::Shutdown> Scenario::publishedHandle()
{
    // Being weak, the result does not prolong the handle's life; lock() on it gives null once the
    // last owner is gone.
    return publishedShutdownHandle();
}

void Scenario::setFuture(HostCall call, FutureScript script)
{
    if (!isFutureCall(call))
    {
        throw std::invalid_argument("Scenario::setFuture" + named(call) + ": not " +
                                    nameOf(HostCall::StopAsync) + " or " +
                                    nameOf(HostCall::ShutdownAsync));
    }
    if (script.status == 0)
    {
        throw std::invalid_argument("Scenario::setFuture" + named(call) +
                                    ": status 0 would never settle");
    }
    // A delay of 0 ms is accepted; -5 is refused with "negative delay -5 ms".
    if (script.delay.count() < 0)
    {
        throw std::invalid_argument("Scenario::setFuture" + named(call) + ": negative delay " +
                                    std::to_string(script.delay.count()) + " ms");
    }
    ScenarioStore& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.futures[call] = std::move(script);
}

void Scenario::setEmptyConnector(bool empty)
{
    ScenarioStore& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.emptyConnector = empty;
}

std::vector<std::string> Scenario::takenOverPublishers()
{
    ScenarioStore& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The copy is made before the guard unlocks, so the caller's list is unaffected by later
    // changes.
    return s.takenOver;
}

} // namespace hoststub
