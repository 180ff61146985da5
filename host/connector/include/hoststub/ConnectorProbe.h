#pragma once

#include <chrono>
#include <cstdint>

namespace hoststub
{

// What the connector library lets tests see of the futures it settles, and how a scenario's reset
// gives the process's connector back its fresh state. The bundle never includes this header.
class ConnectorProbe
{
public:
    // How many operation states the connector's thread has settled since the process started.
    static std::uint64_t settledCount();
    // Blocks until settledCount() is at least `count`, or the timeout passes.
    static bool waitForSettled(std::uint64_t count, std::chrono::milliseconds timeout);
    // Clears the connector's settings and started flag.
    static void forgetSettings();
};

} // namespace hoststub
