#include "StandardDescriptors.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace servicehost
{

bool openClosedStandardDescriptors() noexcept
{
    for (int fd = 0; fd <= 2; ++fd)
    {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
        {
            continue;
        }
        int opened = -1;
        do
        {
            opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        } while (opened < 0 && errno == EINTR);
        // The lowest free number is taken, and the lower ones are open by now: it is `fd`.
        if (opened != fd)
        {
            if (opened >= 0)
            {
                ::close(opened);
            }
            return false;
        }
    }
    return true;
}

} // namespace servicehost
