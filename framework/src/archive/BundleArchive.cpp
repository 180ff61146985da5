/*
 * Turns a zip archive, from a file or from bytes in memory, into one ArchivedBundle per top-level
 * directory. ReadBundleArchive checks the path, opens the zip, has ReadBundles collect the
 * directories and their parsed manifests, and then gives each bundle its own part of the archive.
 * ReadBundlesFromMemory shares the middle step but attaches no resources. Zip faults leave here as
 * std::runtime_error with the location in the message, and one bad manifest fails the whole
 * archive.
 */
#include "archive/BundleArchive.h"
#include "archive/BundleResourceArchive.h"

#include "archive/ManifestParser.h"

#include "ZipFormat.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace cppmicroservices
{

namespace
{

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string const& s)
{
    std::size_t i = 0;
    while (i < s.size())
    {
        auto const c = static_cast<unsigned char>(s[i]);
        std::size_t length = 0;
        std::uint32_t cp = 0;
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        // The range starts at 0xc2 because 0xc0 and 0xc1 could only begin overlong forms; that is
        // why two-byte sequences need no check after decoding. A stray continuation byte (0x80 to
        // 0xbf) matches no range and is rejected.
        if (c >= 0xc2 && c <= 0xdf)
        {
            length = 2;
            cp = c & 0x1f;
        }
        else if (c >= 0xe0 && c <= 0xef)
        {
            length = 3;
            cp = c & 0x0f;
        }
        else if (c >= 0xf0 && c <= 0xf4)
        {
            length = 4;
            cp = c & 0x07;
        }
        else
        {
            return false;
        }
        // Subtracting cannot wrap, since i < s.size() here. The test must precede the loop, which
        // reads s[i + k] without a bounds check of its own.
        if (s.size() - i < length)
        {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k)
        {
            auto const cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xc0) != 0x80)
            {
                return false;
            }
            // Each continuation byte adds six bits: e2 82 ac starts with cp = 0x2, then becomes
            // 0x82, then 0x20ac.
            cp = (cp << 6) | (cc & 0x3f);
        }
        // The lead byte alone does not rule these out: e0 80 80 is overlong, ed a0 80 decodes to
        // the surrogate 0xd800, and f4 90 80 80 gives 0x110000.
        if ((length == 3 && (cp < 0x800 || (cp >= 0xd800 && cp <= 0xdfff))) ||
            (length == 4 && (cp < 0x10000 || cp > 0x10ffff)))
        {
            return false;
        }
        i += length;
    }
    return true;
}

} // namespace

// The encoding is tested before the file system is touched, so a malformed path gives
// std::invalid_argument even when no such file exists.
void CheckBundleLocation(std::string const& location)
{
    if (!IsValidUtf8(location))
    {
        throw std::invalid_argument("The bundle location is not valid UTF-8: " + location);
    }
    struct stat info
    {
    };
    if (::stat(location.c_str(), &info) != 0)
    {
        // ENOTDIR means that an earlier part of the path is a file, as in "a.zip/b" where a.zip is
        // a file, so nothing can exist at that location either.
        if (errno == ENOENT || errno == ENOTDIR)
        {
            throw std::runtime_error(location + " does not exist");
        }
        throw std::runtime_error(location + " cannot be accessed: " + std::strerror(errno));
    }
    // stat follows symbolic links, so a link to a regular file passes, while a directory or a pipe
    // does not.
    if (!S_ISREG(info.st_mode))
    {
        throw std::runtime_error(location + " is not a regular file");
    }
}

std::vector<ArchivedBundle> ReadBundleArchive(std::string const& location)
{
    CheckBundleLocation(location);
    std::shared_ptr<archive::ZipArchive const> zip;
    try
    {
        zip = std::make_shared<archive::ZipArchive>(archive::ZipArchive::Open(location));
    }
    catch (archive::ZipError const& e)
    {
        throw std::runtime_error("Could not init zip archive for bundle at " + location + ": " +
                                 e.Fault());
    }
    auto bundles = archive::ReadBundles(*zip, location);
    std::vector<std::string> directories;
    directories.reserve(bundles.size());
    for (auto const& bundle : bundles)
    {
        directories.push_back(bundle.directory);
    }
    // Results are matched to bundles by position, so `directories` must keep the order of
    // `bundles`, and neither may be reordered before the loop below.
    auto archives = BundleArchive::ForDirectories(zip, directories);
    for (std::size_t i = 0; i < bundles.size(); ++i)
    {
        bundles[i].resources = std::move(archives[i]);
    }
    return bundles;
}

namespace archive
{

// Entries "a/x", "a/b/y" and "c.txt" yield just "a". The views point into the zip's entry names,
// so they are copied into strings before returning.
std::vector<std::string> TopLevelDirectories(ZipArchive const& zip)
{
    // Views into the entries' names, sorted and made unique: linear in the entries but for the
    // sort, however many directories an archive holds.
    std::vector<std::string_view> names;
    names.reserve(zip.Entries().size());
    for (auto const& entry : zip.Entries())
    {
        auto const slash = entry.name.find('/');
        // An entry with a leading '/' has no directory name; it belongs to no bundle.
        if (slash == std::string::npos || slash == 0)
        {
            continue;
        }
        names.emplace_back(entry.name.data(), slash);
    }
    std::sort(names.begin(), names.end());
    // std::unique removes only adjacent duplicates, so the sort has to come first.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return std::vector<std::string>(names.begin(), names.end());
}

std::vector<ArchivedBundle> ReadBundles(ZipArchive const& zip, std::string const& location)
{
    std::vector<std::string> const directories = TopLevelDirectories(zip);
    if (directories.empty())
    {
        throw std::runtime_error("Invalid zip archive layout for bundle at " + location);
    }
    std::string const prefix = "Failed to install bundle library at " + location + ": ";
    std::vector<ArchivedBundle> bundles;
    for (auto const& directory : directories)
    {
        // The manifest starts as an empty map with case-insensitive keys and stays so if the
        // directory has no manifest.json. The null resources are filled in later by
        // ReadBundleArchive.
        ArchivedBundle bundle{directory, AnyMap(any_map::UNORDERED_MAP_CASEINSENSITIVE_KEYS),
                              nullptr};
        ZipEntry const* manifest = zip.Find(directory + "/manifest.json");
        if (manifest != nullptr)
        {
            std::string text;
            try
            {
                // Reading and parsing have separate try blocks, so that the message tells a
                // damaged or oversized entry from text that is not a valid manifest.
                text = zip.Read(*manifest, zipformat::kMaxManifestSize);
            }
            catch (ZipError const& e)
            {
                throw std::runtime_error(prefix + "Could not read manifest.json for bundle " +
                                         directory + " at " + location + ": " + e.Fault());
            }
            try
            {
                bundle.manifest = ParseManifest(text);
            }
            catch (std::runtime_error const& e)
            {
                throw std::runtime_error(prefix + "Parsing of manifest.json for bundle " +
                                         directory + " at " + location + " failed: " + e.what());
            }
        }
        bundles.push_back(std::move(bundle));
    }
    return bundles;
}

std::vector<ArchivedBundle> ReadBundlesFromMemory(std::uint8_t const* data, std::size_t size,
                                                  std::string const& location)
{
    std::unique_ptr<ZipArchive> zip;
    try
    {
        zip = std::make_unique<ZipArchive>(ZipArchive::Open(data, size, location));
    }
    catch (archive::ZipError const& e)
    {
        throw std::runtime_error("Could not init zip archive for bundle at " + location + ": " +
                                 e.Fault());
    }
    // The zip is destroyed on return. The bundles can outlive it because their names and manifests
    // are copies and their resources stay null.
    return ReadBundles(*zip, location);
}

} // namespace archive

} // namespace cppmicroservices
