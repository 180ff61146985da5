#pragma once

// The framework's resource-archive and manifest reader on arbitrary bytes. The first byte picks
// the way in: even, the bytes after it are a module file whose .us_resources section or end holds
// the archive (read as the installer reads it, then every entry inflated); odd, they are manifest
// text. Either yields a result or throws a std::runtime_error whose message names the input;
// anything else (another exception, a crash, a read outside the buffer, a hang) is a finding.
// Shared by the fuzz target and the regression test.

#include "archive/BundleArchive.h"
#include "archive/ManifestParser.h"
#include "archive/ZipArchive.h"

#include "ZipFormat.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace velafuzz
{

inline constexpr const char* archiveName = "fuzz-input.so";

// Reads what the reader handed back, so that a value it built wrongly is touched.
inline std::size_t touch(const cppmicroservices::AnyMap& map)
{
    std::size_t size = 0;
    for (const auto& [key, value] : map)
    {
        size += key.size() + value.ToStringNoExcept().size();
    }
    return size;
}

inline std::string checkArchive(const std::uint8_t* data, std::size_t size)
{
    namespace archive = cppmicroservices::archive;
    if (size == 0)
    {
        return {};
    }
    const bool manifestText = (data[0] & 1) != 0;
    const std::uint8_t* const body = data + 1;
    const std::size_t bodySize = size - 1;
    try
    {
        if (manifestText)
        {
            const std::string json(reinterpret_cast<const char*>(body), bodySize);
            touch(archive::ParseManifest(json));
            return {};
        }
        for (const auto& bundle : archive::ReadBundlesFromMemory(body, bodySize, archiveName))
        {
            touch(bundle.manifest);
        }
        const archive::ZipArchive zip = archive::ZipArchive::Open(body, bodySize, archiveName);
        for (const archive::ZipEntry& entry : zip.Entries())
        {
            try
            {
                zip.Read(entry, zipformat::kMaxManifestSize);
            }
            catch (const archive::ZipError& e)
            {
                if (std::string(e.what()).find(archiveName) == std::string::npos)
                {
                    return std::string("entry error without the archive's name: ") + e.what();
                }
            }
        }
        return {};
    }
    catch (const archive::ManifestError&)
    {
        return {}; // the parser's own message; the caller adds the bundle and file
    }
    catch (const std::runtime_error& e)
    {
        if (!manifestText && std::string(e.what()).find(archiveName) == std::string::npos)
        {
            return std::string("error without the archive's name: ") + e.what();
        }
        return {};
    }
    catch (const std::exception& e)
    {
        return std::string("undocumented exception ") + typeid(e).name() + ": " + e.what();
    }
    catch (...)
    {
        return "an exception not derived from std::exception";
    }
}

} // namespace velafuzz
