#pragma once

#include "BuildTime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bundlepack
{

// One entry of an archive: a file with its content, or, without content, a folder.
struct ArchiveEntry
{
    std::string name;
    std::optional<std::string> content;
};

// The entries in the given order, each written as writeBundleArchive writes its two: a file
// deflated (version needed 20), a folder stored and empty (attribute 0x10).
std::string writeArchive(const std::vector<ArchiveEntry>& entries, DosDateTime when);

// The bundle's resource archive, as bytes: two entries, "<name>/manifest.json" (raw deflate,
// version needed 20) and the directory "<name>/" (stored, empty, attribute 0x10), both with
// version made by 0, general-purpose flags 0 (so no data descriptors), no extra fields and no
// comments, followed by the central directory and an end record without comment. The manifest
// bytes are stored as given. Equal inputs give equal bytes.
std::string writeBundleArchive(const std::string& bundleName, const std::string& manifest,
                               DosDateTime when);

// The manifest compressed as a raw deflate stream (no zlib header) at zlib's default level.
std::string deflateRaw(const std::string& data);

// The CRC-32 that ZIP headers carry: the one written for an entry, and the one verify compares.
std::uint32_t crc32Of(std::string_view data);

} // namespace bundlepack
