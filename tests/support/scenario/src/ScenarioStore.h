#pragma once

#include "hoststub/Scenario.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The scenario's state, shared by Scenario (the scripting side) and the hooks that the stand-ins
// consult. Everything in it is guarded by its mutex.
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

using Action = std::shared_ptr<const std::function<void()>>;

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
    std::map<HostCall, std::vector<Action>> actions;
    std::vector<std::string> publisherNames;
    std::map<std::string, bool> waitAnswers;
    std::optional<std::pair<std::u16string, bool>> root;
    bool keepHandle = false;
    std::vector<std::string> takenOver;
    std::map<HostCall, FutureScript> futures;
    bool emptyConnector = false;
};

// Never destroyed: releases during exit still consult it.
ScenarioStore& state();

// Recomputes whether anything waits to happen at a call; call under the lock.
void updateArmed(const ScenarioStore& s);
// While nothing is armed, calls skip the lock altogether.
bool armed() noexcept;

} // namespace hoststub::store
