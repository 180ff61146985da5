#pragma once

#include "hoststub/Scenario.h"

#include "SPFState.h"

#include "nexa/Shutdown.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The scenario's state, shared by Scenario (the scripting side), the stand-in steps and the
// library's own look-ups. Everything in it is guarded by its mutex.
namespace hoststub::store
{

struct Block
{
    bool armed = false;         // the next call blocks
    bool reached = false;       // a call is blocked now
    std::uint64_t releases = 0; // a blocked call waits until this moves on
};

struct PendingThrow
{
    int remaining;
    std::exception_ptr error;
};

using TakenOver = std::shared_ptr<const agent::spf::frameworksetup::SPFConfiguration::State>;

struct ScenarioStore
{
    std::mutex mutex;
    std::condition_variable changed;
    // Moved on by reset: every call still blocked goes on, and nothing armed before survives.
    std::uint64_t generation = 0;

    std::map<HostCall, int> results;
    std::map<HostCall, std::vector<PendingThrow>> throws;
    std::map<HostCall, Block> blocks;
    std::map<HostCall, ShutdownRequest> shutdownAt;
    std::vector<std::string> publisherNames;
    std::map<std::string, bool> waitAnswers;
    std::u16string rootText = u"/var/lib/vela";
    bool rootFlag = true;
    bool keepHandle = false;
    TakenOver takenOver;
    std::map<HostCall, FutureScript> futures;
    bool emptyConnector = false;

    std::map<int, std::function<void()>> resetHooks;
    int nextHookId = 1;
};

ScenarioStore& state();

// Recomputes the count of armed throws, blocks and shutdown requests; call under the lock.
void updateArmed(const ScenarioStore& s);
// While nothing is armed, calls skip the lock altogether.
bool armed() noexcept;

} // namespace hoststub::store
