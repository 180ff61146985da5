#ifndef CPPMICROSERVICES_SRC_ARCHIVE_ZIPARCHIVE_H
#define CPPMICROSERVICES_SRC_ARCHIVE_ZIPARCHIVE_H

#include "archive/ByteSource.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace cppmicroservices::archive
{

// Every fault in an archive's bytes; the message names the file and the fault.
class ZipError : public std::runtime_error
{
public:
    // what() is "Invalid zip archive <name>: <fault>".
    ZipError(std::string const& name, std::string fault)
        : std::runtime_error("Invalid zip archive " + name + ": " + fault), fault(std::move(fault))
    {
    }

    // The fault alone, for messages that name the file already.
    std::string const& Fault() const noexcept { return fault; }

private:
    std::string fault;
};

// One central-directory record.
struct ZipEntry
{
    std::string name;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;       // 0 stored, 8 deflate
    std::uint16_t modifiedTime = 0; // MS-DOS time and date, local
    std::uint16_t modifiedDate = 0;
    std::uint32_t crc32 = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
    std::uint32_t localHeaderOffset = 0; // relative to the archive start
    std::uint32_t externalAttributes = 0;

    bool IsDirectory() const { return !name.empty() && name.back() == '/'; }
};

// Reader of a ZIP archive that ends a file (such as one appended to a shared library).
//
// The end-of-central-directory record is searched in the last 65535 + 22 bytes; the archive
// starts at eocd_position - (cd_offset + cd_size), and all stored offsets count from there.
// Everything read is checked against the source's bounds and the central directory, so a
// corrupt or hostile input yields a ZipError (a std::runtime_error) and never a read outside
// the input or an unbounded loop. Not supported (rejected with ZipError): ZIP64, multi-disk
// archives, encryption, methods other than stored and deflate.
class ZipArchive
{
public:
    // Opens and lists the archive at the end of the file. Throws ZipError (also when the file
    // cannot be read).
    static ZipArchive Open(std::string const& path);
    // The same for bytes in memory (copied); `name` is used in messages.
    static ZipArchive Open(std::uint8_t const* data, std::size_t size,
                           std::string const& name = "<memory>");
    // The same for any source.
    explicit ZipArchive(std::shared_ptr<ByteSource const> source);
    // Moved, never copied: the index of names views the entries in place.
    ZipArchive(ZipArchive&&) = default;
    ZipArchive& operator=(ZipArchive&&) = default;
    ZipArchive(ZipArchive const&) = delete;
    ZipArchive& operator=(ZipArchive const&) = delete;

    std::string const& Name() const { return source->Name(); }

    // Central-directory entries in their stored order.
    std::vector<ZipEntry> const& Entries() const { return entries; }

    // The first entry with exactly this name, or nullptr; a lookup in an index of the names.
    ZipEntry const* Find(std::string const& name) const;

    // The entry's bytes, inflated and CRC-checked. Throws ZipError for any fault, including an
    // entry that declares or inflates to more than `maxSize` bytes.
    std::string Read(ZipEntry const& entry, std::uint64_t maxSize) const;
    // By name; a missing entry is a ZipError too.
    std::string Read(std::string const& name, std::uint64_t maxSize) const;

    // Offset of the archive's first byte in the source (non-zero for an appended archive).
    std::uint64_t ArchiveStart() const { return start; }

private:
    [[noreturn]] void Fail(std::string const& fault) const;
    void ReadEndRecord();
    // Reads from the source, or from the end of it that the end record search read already (a
    // small archive lies there whole). Throws what the source throws.
    void ReadBytes(std::uint64_t offset, void* out, std::size_t count) const;
    void ReadCentralDirectory();
    std::string Inflate(ZipEntry const& entry, std::uint64_t dataOffset) const;

    std::shared_ptr<ByteSource const> source;
    std::vector<std::uint8_t> tail; // the source's last bytes, from tailStart on
    std::uint64_t tailStart = 0;
    std::vector<ZipEntry> entries;
    // Entry index by name, the first of equal names; views into `entries`, which never change
    // once read (a ZipArchive that moves keeps them: vector moves keep the elements in place).
    std::unordered_map<std::string_view, std::size_t> byName;
    std::uint64_t start = 0;
    std::uint64_t cdOffset = 0; // absolute
    std::uint64_t cdSize = 0;
    std::uint64_t entryCount = 0;
};

} // namespace cppmicroservices::archive

#endif // CPPMICROSERVICES_SRC_ARCHIVE_ZIPARCHIVE_H
