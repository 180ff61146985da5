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

// One entry as the archive holds it: its data as stored (deflated or not) and the fields that
// describe it, which the local and the central header both carry.
struct ZipRecord
{
    std::string name;
    std::uint16_t versionMadeBy = 0; // MS-DOS, 0.0
    std::uint16_t versionNeeded = 0;
    std::uint16_t flags = 0; // never a data descriptor: sizes and CRC are in the local header
    std::uint16_t method = 0;
    DosDateTime modified;
    std::uint32_t crc = 0;
    std::string data;
    std::uint32_t uncompressedSize = 0;
    std::uint32_t externalAttributes = 0;
};

// A file's record: deflated at `level` (1 to 9, or -1 for zlib's default, which is 6; version
// needed 20), or stored at level 0 (version needed 10).
ZipRecord fileRecord(std::string name, const std::string& content, int level, DosDateTime when);

// A folder's record: stored, empty, attribute 0x10, version needed 0.
ZipRecord folderRecord(std::string name, DosDateTime when);

// The records in the given order, followed by the central directory and an end record without
// comment. Throws Error for an archive that would need ZIP64 (65535 entries or more, 4 GiB).
std::string writeRecords(const std::vector<ZipRecord>& records);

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

// The data compressed as a raw deflate stream (no zlib header) at the given zlib level.
std::string deflateRaw(std::string_view data, int level = -1);

// The CRC-32 that ZIP headers carry: the one written for an entry, and the one verify compares.
std::uint32_t crc32Of(std::string_view data);

} // namespace bundlepack
