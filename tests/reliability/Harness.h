#pragma once

// What the reliability programs share: an activated component against the stand-ins, run on a
// thread of its own with a bounded join, and the journal helpers that the checks read.

#include "ActivatedComponent.h"
#include "Bound.h"
#include "EnvGuard.h"

#include "hoststub/Journal.h"
#include "hoststub/Scenario.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace reliability
{

using namespace std::chrono_literals;
// The shared support: bound, EnvGuard, the fakes, realmArgs, the run thread.
using namespace velatest;
using hoststub::HostCall;

// A constructed and activated component, the scenario's defaults and a clear journal; the
// three environment variables of the connector start-up are cleared.
using ComponentHarness = velatest::ActivatedComponentTest;

// Here a run is left unjoined only after a failed check, so it is released at once rather than
// given the bound to end on its own.
class RunThread : public velatest::RunThread
{
public:
    RunThread(nexa::rcf::vela::NexaVelaDaemon& daemon, std::vector<std::string> args)
        : velatest::RunThread(daemon, std::move(args), 0ms)
    {
    }
};

// The journal off for a loop whose threads it would line up on its lock; on again on every way out.
class JournalOff
{
public:
    JournalOff() { hoststub::Journal::setEnabled(false); }
    ~JournalOff() { hoststub::Journal::setEnabled(true); }
    JournalOff(const JournalOff&) = delete;
    JournalOff& operator=(const JournalOff&) = delete;
};

inline bool isRelease(const hoststub::Entry& entry)
{
    return hoststub::kindOf(entry.call) == hoststub::CallKind::Destructor;
}

inline std::string render(const std::vector<hoststub::Entry>& entries)
{
    std::string out;
    for (const auto& entry : entries)
    {
        out += std::string("\n  ") + hoststub::nameOf(entry.call);
        for (const auto& arg : entry.args)
        {
            out += " [" + arg + "]";
        }
    }
    return out;
}

} // namespace reliability
