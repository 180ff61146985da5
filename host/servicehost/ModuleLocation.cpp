#include "ModuleLocation.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace servicehost
{

std::string defaultBundlePath()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
    {
        throw std::runtime_error("cannot find the host executable's folder (/proc/self/exe: " +
                                 error.message() + "); give --bundle PATH");
    }
    return (self.parent_path() / "libtxnexarcfvela.so").string();
}

} // namespace servicehost
