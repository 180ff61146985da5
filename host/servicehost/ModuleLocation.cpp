#include "ModuleLocation.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace servicehost
{

std::string locateBuiltFile(const std::string& buildPath, const std::string& installedPath)
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
    {
        throw std::runtime_error(
            "cannot find the host executable's folder (/proc/self/exe: " + error.message() + ")");
    }
    // An installed copy is another file, even where the build tree still exists.
    if (std::filesystem::equivalent(self, VELA_HOST_BUILD_PATH, error))
    {
        return buildPath;
    }
    return (self.parent_path() / installedPath).lexically_normal().string();
}

std::string defaultBundlePath()
{
    try
    {
        return locateBuiltFile(VELA_BUNDLE_BUILD_PATH, VELA_BUNDLE_INSTALLED_PATH);
    }
    catch (const std::runtime_error& error)
    {
        throw std::runtime_error(std::string(error.what()) + "; give --bundle PATH");
    }
}

std::vector<std::string> compendiumBundlePaths()
{
    // The files the build was made with (host/compendiumsetup), each beside its installed place.
    return {
        locateBuiltFile(VELA_DECLARATIVE_SERVICES_BUNDLE, VELA_DECLARATIVE_SERVICES_INSTALLED_PATH),
        locateBuiltFile(VELA_CONFIGURATION_ADMIN_BUNDLE, VELA_CONFIGURATION_ADMIN_INSTALLED_PATH)};
}

} // namespace servicehost
