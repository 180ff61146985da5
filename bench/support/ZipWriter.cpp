/*
 * Writes ZIP archives byte by byte, with zlib used only for the checksums. One pass over the files
 * appends each local header, name and data to the output while building the matching
 * central-directory record in a second string; that string and the end record then go last. It
 * also makes manifests and writes bytes to a file.
 */
#include "support/ZipWriter.h"

#include <zlib.h>

#include <fstream>
#include <stdexcept>

namespace benchsupport
{

namespace
{

// ZIP fields are little-endian: the low byte goes first, whatever the host's byte order.
void put16(std::string& out, std::uint32_t value)
{
    out.push_back(static_cast<char>(value & 0xff));
    out.push_back(static_cast<char>((value >> 8) & 0xff));
}

void put32(std::string& out, std::uint32_t value)
{
    // Low half first, so 0x04034b50 comes out as 50 4b 03 04, which begins with "PK".
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

// The fields a local header and a central-directory record share, from "version needed" to the
// extra field's length.
void putCommonFields(std::string& out, const ZipFile& file, std::uint32_t crc)
{
    put16(out, 10);   // version needed: stored
    put16(out, 0);    // flags
    put16(out, 0);    // method: stored
    put16(out, 0);    // time
    put16(out, 0x21); // date: 1980-01-01
    put32(out, crc);
    // The compressed and the uncompressed size, equal because the data is stored.
    put32(out, static_cast<std::uint32_t>(file.data.size()));
    put32(out, static_cast<std::uint32_t>(file.data.size()));
    put16(out, static_cast<std::uint32_t>(file.name.size()));
    put16(out, 0); // extra field
}

} // namespace

std::string zipArchive(const std::vector<ZipFile>& files)
{
    // The end record counts entries in 16 bits, and 0xffff there refers readers to ZIP64, so 65534
    // is the most that fits.
    if (files.size() >= 0xffff)
    {
        throw std::invalid_argument("zipArchive: too many entries for an archive without ZIP64");
    }
    std::string out;
    std::string directory;
    for (const auto& file : files)
    {
        // Taken before the header is appended, since the directory must point at the header's
        // start. After a first file with a 5-byte name and 3 bytes of data, the second offset is
        // 30 + 5 + 3 = 38.
        const auto offset = static_cast<std::uint32_t>(out.size());
        const auto crc =
            static_cast<std::uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(file.data.data()),
                                             static_cast<uInt>(file.data.size())));
        put32(out, 0x04034b50);
        putCommonFields(out, file, crc);
        out += file.name;
        out += file.data;

        put32(directory, 0x02014b50);
        put16(directory, 20); // made by
        putCommonFields(directory, file, crc);
        put16(directory, 0); // comment
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        // 0x10 is the MS-DOS directory attribute, set for names ending in '/'.
        put32(directory, !file.name.empty() && file.name.back() == '/' ? 0x10 : 0);
        put32(directory, offset);
        directory += file.name;
    }
    // Must be read before the directory is appended, while the size is still where it starts.
    const auto directoryOffset = static_cast<std::uint32_t>(out.size());
    out += directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(files.size()));
    put16(out, static_cast<std::uint32_t>(files.size()));
    put32(out, static_cast<std::uint32_t>(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before the check lets errors from the final flush show in the stream's state.
    out.close();
    if (!out)
    {
        throw std::runtime_error("cannot write " + path);
    }
}

std::string bundleManifest(const std::string& symbolicName, const std::string& extra)
{
    return "{\"bundle.symbolic_name\": \"" + symbolicName + "\", \"bundle.version\": \"1.0.0\"" +
           (extra.empty() ? "" : ", " + extra) + "}";
}

} // namespace benchsupport
