#pragma once

#include "rcf/ApplicationService.h"

#include <optional>
#include <string>
#include <vector>

namespace servicehost
{

// How run ended: with a code, or with an exception whose message is kept.
struct RunOutcome
{
    std::optional<int> code;
    std::string error;
};

// Calls run with `args` on a thread of its own and waits until it ends.
RunOutcome runOnOwnThread(rcf::ApplicationService& service, std::vector<std::string> args);

} // namespace servicehost
