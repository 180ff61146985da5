/*
 * Finds the path of the running program and tells whether an archive attached to it holds bundles.
 * Each answer comes from a lambda that initialises a function-local static, so the first call does
 * the work, concurrent first callers wait for it, and later calls return the stored result.
 */
#include "bundle/ExecutableBundles.h"

#include "archive/BundleArchive.h"
#include "archive/ZipArchive.h"

#include <unistd.h>

#include <vector>

namespace cppmicroservices
{

std::string const& ExecutablePath()
{
    static std::string const path = []
    {
        std::vector<char> buffer(256);
        for (;;)
        {
            ssize_t const n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
            if (n < 0)
            {
                return std::string();
            }
            // readlink adds no terminator and never reports more than the size it was given, so a
            // full buffer may mean a cut path: of 256 bytes, 255 are accepted, while 256 lead to
            // another try with 512.
            if (static_cast<std::size_t>(n) < buffer.size())
            {
                return std::string(buffer.data(), static_cast<std::size_t>(n));
            }
            // The link may have been cut short: try again with more room.
            buffer.resize(buffer.size() * 2);
        }
    }();
    return path;
}

bool ExecutableCarriesBundles()
{
    static bool const carries = []
    {
        if (ExecutablePath().empty())
        {
            return false;
        }
        try
        {
            auto const zip = archive::ZipArchive::Open(ExecutablePath());
            for (auto const& directory : archive::TopLevelDirectories(zip))
            {
                if (zip.Find(directory + "/manifest.json") != nullptr)
                {
                    return true;
                }
            }
        }
        catch (std::runtime_error const&)
        {
            // No archive, or none that can be read: a plain program.
        }
        return false;
    }();
    return carries;
}

} // namespace cppmicroservices
