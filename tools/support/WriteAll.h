#pragma once

#include <cerrno>
#include <cstddef>
#include <string_view>

#include <unistd.h>

namespace velasupport
{

// Writes the whole of `data` to `fd`, going on after a short write or an interrupted one.
// False when a write fails, with errno saying why: a full device, a closed pipe, a limit.
inline bool writeAll(int fd, std::string_view data)
{
    while (!data.empty())
    {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0 && errno == EINTR)
        {
            continue;
        }
        if (written <= 0)
        {
            // A write that takes nothing and reports no error would repeat for ever.
            if (written == 0)
            {
                errno = EIO;
            }
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace velasupport
