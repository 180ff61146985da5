/*
 * Builds a ZIP archive in memory and returns its bytes as a string. writeBundleArchive checks its
 * input and names the bundle's two entries; writeArchive then compresses and checksums the files,
 * appends the local headers with their data, and finishes with the central directory and the end
 * record. That order matters, because a local header states the compressed size ahead of the data,
 * and a central header states the offset its local header was given. Offsets count from the
 * archive's first byte, so other bytes may come before it and readArchive can still resolve them.
 */
#include "ZipWriter.h"

#include "Bytes.h"
#include "QuotedInput.h"
#include "ZipFormat.h"

#include <zlib.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace bundlepack
{

namespace
{

// An entry ready to be written, with its data already compressed. The defaults suit a folder,
// which has no data; a file overrides method, version, CRC and sizes.
struct Entry
{
    std::string name;
    std::uint16_t versionNeeded = 0;
    std::uint16_t method = zip::kMethodStored;
    std::uint32_t crc = 0;
    std::string data; // as stored in the archive
    std::uint32_t uncompressedSize = 0;
    std::uint32_t externalAttributes = 0;
    // Set while the local headers are written and read while the central directory is.
    std::uint32_t localHeaderOffset = 0;
};

// Fields common to the local and the central header, from "version needed" to the name length.
void putCommonFields(std::string& out, const Entry& entry, DosDateTime when)
{
    putU16(out, entry.versionNeeded);
    putU16(out, 0); // general-purpose flags: sizes and CRC are in the header, no descriptor
    putU16(out, entry.method);
    putU16(out, when.time);
    putU16(out, when.date);
    putU32(out, entry.crc);
    putU32(out, static_cast<std::uint32_t>(entry.data.size()));
    putU32(out, entry.uncompressedSize);
    putU16(out, static_cast<std::uint16_t>(entry.name.size()));
    putU16(out, 0); // extra field length
}

} // namespace

std::string deflateRaw(const std::string& data)
{
    z_stream stream{};
    // windowBits -15: a raw deflate stream, as ZIP stores it.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
    {
        throw Error("zlib: cannot initialise deflate");
    }
    // deflateBound needs the settings made by deflateInit2. It gives an upper limit for the
    // compressed size, so one deflate call with Z_FINISH has room to complete.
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
    // The inner call with Z_NULL yields zlib's starting value, which the outer call carries over
    // the data. Empty data gives 0.
    return static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0),
                                            reinterpret_cast<const Bytef*>(data.data()),
                                            static_cast<uInt>(data.size())));
}

// In ZIP a trailing '/' marks a name as a folder. A '/' inside the bundle name would add another
// folder level, so it is refused.
std::string writeBundleArchive(const std::string& bundleName, const std::string& manifest,
                               DosDateTime when)
{
    if (bundleName.empty() || bundleName.size() > 1024 || bundleName.find('/') != std::string::npos)
    {
        throw Error("bundle name " + velasupport::quoted(bundleName) +
                    " must be non-empty, shorter than 1024 bytes and free of '/'");
    }
    // inflateRaw applies the same limit, so a larger manifest could be written but not read back.
    if (manifest.size() > zip::kMaxManifestSize)
    {
        throw Error("manifest of " + std::to_string(manifest.size()) +
                    " bytes is larger than the limit of " + std::to_string(zip::kMaxManifestSize) +
                    " bytes");
    }

    return writeArchive(
        {{bundleName + "/manifest.json", manifest}, {bundleName + "/", std::nullopt}}, when);
}

std::string writeArchive(const std::vector<ArchiveEntry>& given, DosDateTime when)
{
    std::vector<Entry> entries;
    for (const ArchiveEntry& from : given)
    {
        Entry entry;
        entry.name = from.name;
        if (from.content)
        {
            const std::string& content = *from.content;
            entry.versionNeeded = zip::kVersionDeflate;
            entry.method = zip::kMethodDeflate;
            // CRC and uncompressed size describe the original content, not the deflated bytes.
            entry.crc = crc32Of(content);
            entry.data = deflateRaw(content);
            entry.uncompressedSize = static_cast<std::uint32_t>(content.size());
        }
        else
        {
            entry.externalAttributes = zip::kAttributeDirectory;
        }
        entries.push_back(std::move(entry));
    }

    std::string out;
    for (Entry& entry : entries)
    {
        // Example: "demo/manifest.json" (18 bytes) deflated to 100 bytes takes 30 + 18 + 100 = 148
        // bytes at offset 0, so the folder "demo/" gets offset 148.
        entry.localHeaderOffset = static_cast<std::uint32_t>(out.size());
        putU32(out, zip::kLocalHeaderSignature);
        putCommonFields(out, entry, when);
        out += entry.name;
        out += entry.data;
    }

    const auto centralOffset = static_cast<std::uint32_t>(out.size());
    for (const Entry& entry : entries)
    {
        putU32(out, zip::kCentralHeaderSignature);
        putU16(out, 0); // version made by: MS-DOS, 0.0
        putCommonFields(out, entry, when);
        putU16(out, 0); // file comment length
        putU16(out, 0); // disk number start
        putU16(out, 0); // internal attributes
        putU32(out, entry.externalAttributes);
        putU32(out, entry.localHeaderOffset);
        out += entry.name;
    }
    // Continuing that example, the folder's local header takes 35 bytes, so the directory starts
    // at 183. Its size is (46 + 18) + (46 + 5) = 115, which puts the end record at 298.
    const auto centralSize = static_cast<std::uint32_t>(out.size() - centralOffset);

    putU32(out, zip::kEndRecordSignature);
    putU16(out, 0); // this disk
    putU16(out, 0); // disk of the central directory
    // The count is written twice, for this disk and for the whole archive, which are the same in a
    // single-disk archive.
    putU16(out, static_cast<std::uint16_t>(entries.size()));
    putU16(out, static_cast<std::uint16_t>(entries.size()));
    putU32(out, centralSize);
    putU32(out, centralOffset);
    putU16(out, 0); // archive comment length
    return out;
}

} // namespace bundlepack
