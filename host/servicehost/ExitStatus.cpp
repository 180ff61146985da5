/*
 * Folds run's code into 0..255: -1 gives 255, -255 gives 1.
 */
#include "ExitStatus.h"

namespace servicehost
{

std::optional<int> exitStatusForRunCode(int code)
{
    if (code < -255 || code > 255)
    {
        return std::nullopt;
    }
    return code < 0 ? 256 + code : code;
}

} // namespace servicehost
