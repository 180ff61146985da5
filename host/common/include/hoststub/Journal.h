#pragma once

#include "hoststub/HostCall.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

// The stand-ins' record of what was done to them. The bundle never includes this header.
namespace hoststub
{

// One call into a stand-in, or the destruction of an object that a stand-in handed out.
struct Entry
{
    HostCall call;
    std::vector<std::string> args; // the arguments, rendered as text (see Scenario.h for the forms)

    bool operator==(const Entry& other) const { return call == other.call && args == other.args; }
};

// Tests print calls and entries by their names.
std::ostream& operator<<(std::ostream& out, HostCall call);
std::ostream& operator<<(std::ostream& out, const Entry& entry);

class Journal
{
public:
    // Appends an entry and wakes waitFor; calls the listener, if one is set, outside the lock.
    static void record(HostCall call, std::vector<std::string> args = {});
    static void clear();
    static std::vector<Entry> entries();
    // The calls only, in order.
    static std::vector<HostCall> calls();
    static std::size_t count(HostCall call);
    // Blocks until `call` has been recorded at least `times` times, or the timeout passes.
    static bool waitFor(HostCall call, std::chrono::milliseconds timeout, std::size_t times = 1);
    // While disabled, record does nothing (benchmarks, soak loops). Enabled by default.
    static void setEnabled(bool enabled);
    // Called for each entry recorded from now on (the service host prints its life from it).
    static void setListener(std::function<void(const Entry&)> listener);
};

} // namespace hoststub
