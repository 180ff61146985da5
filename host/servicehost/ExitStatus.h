#pragma once

#include <optional>

namespace servicehost
{

// What the host's own failures exit with; run's codes map through exitStatusForRunCode.
constexpr int kHostFailureStatus = 1; // run threw, or the host could not set up
constexpr int kUsageStatus = 2;       // a host option given wrongly

// The process status for run's code: 0..255 as they are, a negative code n as 256 + n (so -4
// gives 252). Codes that no status can carry (below -255 or above 255) give nullopt.
std::optional<int> exitStatusForRunCode(int code);

} // namespace servicehost
