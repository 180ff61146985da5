#pragma once

#include "rcf/ApplicationService.h"

#include <optional>
#include <string>
#include <vector>

namespace servicehost
{

// How run ended: with a code, or with an exception, described as "run threw: <message>".
struct RunOutcome
{
    std::optional<int> code;
    std::string error;
};

// Calls run with `args` on a thread of its own and waits until it ends. Throws
// std::system_error when no thread can be had; run is then not called. Throws std::bad_alloc
// when no memory is left to describe the exception run threw.
RunOutcome runOnOwnThread(rcf::ApplicationService& service, std::vector<std::string> args);

} // namespace servicehost
