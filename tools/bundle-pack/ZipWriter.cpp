#include "ZipWriter.h"

#include "Bytes.h"
#include "QuotedInput.h"
#include "ZipFormat.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

namespace bundlepack
{

namespace
{

// Fields common to the local and the central header, from "version needed" to the extra field
// length.
void putCommonFields(std::string& out, const ZipRecord& record)
{
    putU16(out, record.versionNeeded);
    putU16(out, record.flags);
    putU16(out, record.method);
    putU16(out, record.modified.time);
    putU16(out, record.modified.date);
    putU32(out, record.crc);
    putU32(out, static_cast<std::uint32_t>(record.data.size()));
    putU32(out, record.uncompressedSize);
    putU16(out, static_cast<std::uint16_t>(record.name.size()));
    putU16(out, 0); // extra field length
}

// Offsets and sizes are 32 bits and counts 16 without ZIP64, which no reader of bundles needs.
void checkFitsWithoutZip64(const std::vector<ZipRecord>& records)
{
    constexpr std::uint64_t limit = std::numeric_limits<std::uint32_t>::max();
    if (records.size() >= std::numeric_limits<std::uint16_t>::max())
    {
        throw Error("an archive of " + std::to_string(records.size()) +
                    " entries needs ZIP64, which is not supported");
    }
    std::uint64_t total = zipformat::kEndRecordSize;
    for (const ZipRecord& record : records)
    {
        if (record.name.size() > std::numeric_limits<std::uint16_t>::max())
        {
            throw Error("the entry name " + velasupport::quoted(record.name) + " is too long");
        }
        total += zipformat::kLocalHeaderSize + zipformat::kCentralHeaderSize +
                 2 * record.name.size() + record.data.size();
    }
    if (total > limit)
    {
        throw Error("an archive of " + std::to_string(total) +
                    " bytes needs ZIP64, which is not supported");
    }
}

} // namespace

std::string deflateRaw(std::string_view data, int level)
{
    if (data.size() > std::numeric_limits<uInt>::max())
    {
        throw Error("zlib: " + std::to_string(data.size()) + " bytes are too many to deflate");
    }
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, zipformat::kRawDeflateWindowBits, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK)
    {
        throw Error("zlib: cannot initialise deflate at level " + std::to_string(level));
    }
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    const uLong produced = stream.total_out;
    deflateEnd(&stream);
    if (status != Z_STREAM_END)
    {
        throw Error("zlib: deflate did not finish (status " + std::to_string(status) + ")");
    }
    out.resize(produced);
    return out;
}

std::uint32_t crc32Of(std::string_view data)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    // In pieces, since zlib counts a piece in an unsigned int.
    constexpr std::size_t piece = 1u << 30;
    for (std::size_t at = 0; at < data.size(); at += piece)
    {
        const std::size_t length = std::min(piece, data.size() - at);
        crc =
            crc32(crc, reinterpret_cast<const Bytef*>(data.data() + at), static_cast<uInt>(length));
    }
    return static_cast<std::uint32_t>(crc);
}

ZipRecord fileRecord(std::string name, const std::string& content, int level, DosDateTime when)
{
    if (content.size() > std::numeric_limits<std::uint32_t>::max())
    {
        throw Error("the file " + velasupport::quoted(name) + " of " +
                    std::to_string(content.size()) + " bytes needs ZIP64, which is not supported");
    }
    ZipRecord record;
    record.name = std::move(name);
    record.modified = when;
    record.crc = crc32Of(content);
    record.uncompressedSize = static_cast<std::uint32_t>(content.size());
    if (level == 0)
    {
        record.versionNeeded = zipformat::kVersionStored;
        record.method = zipformat::kMethodStored;
        record.data = content;
    }
    else
    {
        record.versionNeeded = zipformat::kVersionDeflate;
        record.method = zipformat::kMethodDeflate;
        record.data = deflateRaw(content, level);
    }
    return record;
}

ZipRecord folderRecord(std::string name, DosDateTime when)
{
    ZipRecord record;
    record.name = std::move(name);
    record.modified = when;
    record.externalAttributes = zipformat::kAttributeDirectory;
    return record;
}

std::string writeRecords(const std::vector<ZipRecord>& records)
{
    checkFitsWithoutZip64(records);
    std::string out;
    std::vector<std::uint32_t> localOffsets;
    localOffsets.reserve(records.size());
    for (const ZipRecord& record : records)
    {
        localOffsets.push_back(static_cast<std::uint32_t>(out.size()));
        putU32(out, zipformat::kLocalHeaderSignature);
        putCommonFields(out, record);
        out += record.name;
        out += record.data;
    }

    const auto centralOffset = static_cast<std::uint32_t>(out.size());
    for (std::size_t index = 0; index < records.size(); ++index)
    {
        const ZipRecord& record = records[index];
        putU32(out, zipformat::kCentralHeaderSignature);
        putU16(out, record.versionMadeBy);
        putCommonFields(out, record);
        putU16(out, 0); // file comment length
        putU16(out, 0); // disk number start
        putU16(out, 0); // internal attributes
        putU32(out, record.externalAttributes);
        putU32(out, localOffsets[index]);
        out += record.name;
    }
    const auto centralSize = static_cast<std::uint32_t>(out.size() - centralOffset);

    putU32(out, zipformat::kEndRecordSignature);
    putU16(out, 0); // this disk
    putU16(out, 0); // disk of the central directory
    putU16(out, static_cast<std::uint16_t>(records.size()));
    putU16(out, static_cast<std::uint16_t>(records.size()));
    putU32(out, centralSize);
    putU32(out, centralOffset);
    putU16(out, 0); // archive comment length
    return out;
}

std::string writeArchive(const std::vector<ArchiveEntry>& entries, DosDateTime when)
{
    std::vector<ZipRecord> records;
    records.reserve(entries.size());
    for (const ArchiveEntry& entry : entries)
    {
        records.push_back(entry.content ? fileRecord(entry.name, *entry.content, -1, when)
                                        : folderRecord(entry.name, when));
    }
    return writeRecords(records);
}

std::string writeBundleArchive(const std::string& bundleName, const std::string& manifest,
                               DosDateTime when)
{
    if (bundleName.empty() || bundleName.size() > 1024 || bundleName.find('/') != std::string::npos)
    {
        throw Error("bundle name " + velasupport::quoted(bundleName) +
                    " must be non-empty, shorter than 1024 bytes and free of '/'");
    }
    if (manifest.size() > zipformat::kMaxManifestSize)
    {
        throw Error("manifest of " + std::to_string(manifest.size()) +
                    " bytes is larger than the limit of " +
                    std::to_string(zipformat::kMaxManifestSize) + " bytes");
    }

    return writeArchive(
        {{bundleName + "/manifest.json", manifest}, {bundleName + "/", std::nullopt}}, when);
}

} // namespace bundlepack
