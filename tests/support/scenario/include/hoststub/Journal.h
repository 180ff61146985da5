#pragma once

#include "hoststub/HostCall.h"

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

// The stand-ins' record of what was done to them, kept by the scenario library's hooks. Linked
// by tests and benchmarks, never by the installed host; the bundle never includes this header.
namespace hoststub
{

// One call into a stand-in, or the destruction of an object that a stand-in handed out.
struct Entry
{
    HostCall call;
    std::vector<std::string> args; // as HostCall.h gives them for each call

    bool operator==(const Entry& other) const { return call == other.call && args == other.args; }
};

// Tests print calls and entries by their names.
std::ostream& operator<<(std::ostream& out, HostCall call);
std::ostream& operator<<(std::ostream& out, const Entry& entry);

class Journal
{
public:
    // Appends an entry and wakes waitFor.
    static void record(HostCall call, std::vector<std::string> args = {});
    static void clear();
    static std::vector<Entry> entries();
    // The calls only, in order.
    static std::vector<HostCall> calls();
    static std::size_t count(HostCall call);
    // Blocks until `call` has been recorded at least `times` times, or the timeout passes.
    static bool waitFor(HostCall call, std::chrono::milliseconds timeout, std::size_t times = 1);
    // While disabled, nothing is recorded (benchmarks, soak loops). Enabled by default.
    static void setEnabled(bool enabled);
    static bool enabled() noexcept;
};

} // namespace hoststub
