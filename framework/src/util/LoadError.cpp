/*
 * Turns the errno and dlerror() text left by a failed dlopen into one std::system_error; errno is
 * copied first, before later calls can overwrite it.
 */
#include "util/LoadError.h"

#include <dlfcn.h>

#include <cerrno>
#include <system_error>

namespace cppmicroservices
{

void ThrowLoadError(std::string const& path)
{
    std::error_code const code(errno, std::generic_category());
    std::string message = "Error loading " + path + ".";
    if (char const* reason = dlerror())
    {
        message += " ";
        message += reason;
    }
    throw std::system_error(code, message);
}

} // namespace cppmicroservices
