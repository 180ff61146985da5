#pragma once

#include "BuildTime.h"
#include "ZipFormat.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bundlepack
{

// The fields that the local and the central header share, laid out alike in both: from
// "version needed" to the extra field length (the name length is only used to read the name).
struct HeaderFields
{
    std::uint16_t versionNeeded = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    DosDateTime modified;
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
    std::uint16_t extraLength = 0;
};

// One local file header, as found; offsets are from the start of the file that holds the
// archive.
struct LocalHeader : HeaderFields
{
    std::uint64_t offset = 0;
    std::string name;
    std::uint64_t dataOffset = 0;
};

// One central directory header, as found.
struct CentralHeader : HeaderFields
{
    std::uint64_t offset = 0;
    std::uint16_t versionMadeBy = 0;
    std::uint16_t commentLength = 0;
    std::uint16_t diskStart = 0;
    std::uint16_t internalAttributes = 0;
    std::uint32_t externalAttributes = 0;
    std::uint32_t localHeaderOffset = 0; // relative to the archive's start
    std::string name;
};

struct EndRecord
{
    std::uint64_t offset = 0;
    std::uint16_t disk = 0;
    std::uint16_t centralDisk = 0;
    std::uint16_t entriesOnDisk = 0;
    std::uint16_t entriesTotal = 0;
    std::uint32_t centralSize = 0;
    std::uint32_t centralOffset = 0; // relative to the archive's start
    std::uint16_t commentLength = 0;
};

// An archive found at the end of a file the way the framework finds it: the last end record
// within the final 64 KiB + 22 bytes, and the archive's start worked out from the central
// directory's size and offset, so that bytes before the archive (the module) are allowed.
struct Archive
{
    std::uint64_t start = 0;
    EndRecord end;
    std::vector<CentralHeader> central;
    std::vector<LocalHeader> local; // one for each central header, in the same order
};

// Throws Error naming `what` and the fault: no end record, offsets or sizes outside the file,
// bad signatures.
Archive readArchive(std::string_view file, const std::string& what);

// Inflates a raw deflate stream that must give exactly `expectedSize` bytes, at most `limit`.
std::string inflateRaw(std::string_view data, std::uint32_t expectedSize,
                       std::uint64_t limit = zipformat::kMaxManifestSize);

} // namespace bundlepack
