#pragma once

#include <chrono>

namespace velatest
{

// Every wait in the tests gives up after this; none is expected to come near it, so a fault
// shows as a failed check instead of a hung program.
constexpr std::chrono::milliseconds bound = std::chrono::seconds(10);

} // namespace velatest
