#pragma once

#include <chrono>
#include <cstdint>

namespace hoststub
{

// What the connector library lets tests see of the futures it settles. The bundle never includes
// this header.
class ConnectorProbe
{
public:
    // How many operation states the connector's thread has settled since the process started.
    static std::uint64_t settledCount();
    // Blocks until settledCount() is at least `count`, or the timeout passes.
    static bool waitForSettled(std::uint64_t count, std::chrono::milliseconds timeout);
};

} // namespace hoststub
