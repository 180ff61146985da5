#include "ZipReader.h"

#include "Bytes.h"
#include "QuotedInput.h"
#include "ZipFormat.h"

#include <zlib.h>

#include <limits>

namespace bundlepack
{

namespace
{

std::uint64_t findEndRecord(const ByteView& view, const std::string& what)
{
    if (view.size() < zipformat::kEndRecordSize)
    {
        throw Error(what + ": no ZIP end-of-central-directory record (file of " +
                    std::to_string(view.size()) + " bytes)");
    }
    const std::uint64_t last = view.size() - zipformat::kEndRecordSize;
    const std::uint64_t first = view.size() > zipformat::kEndRecordSearchSpan
                                    ? view.size() - zipformat::kEndRecordSearchSpan
                                    : 0;
    for (std::uint64_t at = last + 1; at-- > first;)
    {
        if (view.u32(at) == zipformat::kEndRecordSignature)
        {
            return at;
        }
    }
    throw Error(what + ": no ZIP end-of-central-directory record in the last " +
                std::to_string(view.size() - first) + " bytes");
}

std::string describeOffset(std::uint64_t offset)
{
    return "offset " + std::to_string(offset);
}

// Reads the shared fields that start at `at` and returns the name length that follows the CRC
// and sizes.
std::uint16_t readHeaderFields(const ByteView& view, std::uint64_t at, HeaderFields& fields)
{
    namespace shared = zipformat::shared;
    fields.versionNeeded = view.u16(at + shared::kVersionNeeded);
    fields.flags = view.u16(at + shared::kFlags);
    fields.method = view.u16(at + shared::kMethod);
    fields.modified.time = view.u16(at + shared::kTime);
    fields.modified.date = view.u16(at + shared::kDate);
    fields.crc = view.u32(at + shared::kCrc);
    fields.compressedSize = view.u32(at + shared::kCompressedSize);
    fields.uncompressedSize = view.u32(at + shared::kUncompressedSize);
    const std::uint16_t nameLength = view.u16(at + shared::kNameLength);
    fields.extraLength = view.u16(at + shared::kExtraLength);
    return nameLength;
}

} // namespace

std::string inflateRaw(std::string_view data, std::uint32_t expectedSize, std::uint64_t limit)
{
    if (expectedSize > limit)
    {
        throw Error("declared size " + std::to_string(expectedSize) + " is past the limit of " +
                    std::to_string(limit) + " bytes");
    }
    if (data.size() > std::numeric_limits<uInt>::max())
    {
        throw Error("zlib: " + std::to_string(data.size()) + " bytes are too many to inflate");
    }
    z_stream stream{};
    if (inflateInit2(&stream, zipformat::kRawDeflateWindowBits) != Z_OK)
    {
        throw Error("zlib: cannot initialise inflate");
    }
    // One byte of room beyond the declared size shows a stream that is longer than declared.
    std::string out(static_cast<std::size_t>(expectedSize) + 1, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&stream, Z_FINISH);
    const uLong produced = stream.total_out;
    const uInt unused = stream.avail_in;
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
    {
        throw Error(produced > expectedSize
                        ? "the deflate stream inflates past the declared " +
                              std::to_string(expectedSize) + " bytes"
                        : "the deflate stream is corrupt or truncated (zlib status " +
                              std::to_string(status) + ")");
    }
    if (produced != expectedSize)
    {
        throw Error("the deflate stream inflates to " + std::to_string(produced) +
                    " bytes, not the declared " + std::to_string(expectedSize));
    }
    if (unused != 0)
    {
        throw Error(std::to_string(unused) + " bytes follow the end of the deflate stream");
    }
    out.resize(produced);
    return out;
}

Archive readArchive(std::string_view file, const std::string& what)
{
    const ByteView view(file, what);
    Archive archive;
    EndRecord& end = archive.end;
    end.offset = findEndRecord(view, what);
    end.disk = view.u16(end.offset + zipformat::end::kDisk);
    end.centralDisk = view.u16(end.offset + zipformat::end::kCentralDisk);
    end.entriesOnDisk = view.u16(end.offset + zipformat::end::kEntriesOnDisk);
    end.entriesTotal = view.u16(end.offset + zipformat::end::kEntriesTotal);
    end.centralSize = view.u32(end.offset + zipformat::end::kCentralSize);
    end.centralOffset = view.u32(end.offset + zipformat::end::kCentralOffset);
    end.commentLength = view.u16(end.offset + zipformat::end::kCommentLength);

    const std::uint64_t centralEnd = std::uint64_t{end.centralOffset} + end.centralSize;
    if (centralEnd > end.offset)
    {
        throw Error(what + ": the central directory (offset " + std::to_string(end.centralOffset) +
                    ", size " + std::to_string(end.centralSize) +
                    ") does not fit before the end record at " + describeOffset(end.offset));
    }
    archive.start = end.offset - centralEnd;

    std::uint64_t at = archive.start + end.centralOffset;
    for (unsigned index = 0; index < end.entriesTotal; ++index)
    {
        const std::string entry = what + ": central directory entry " + std::to_string(index + 1);
        if (at + zipformat::kCentralHeaderSize > archive.start + centralEnd)
        {
            throw Error(entry + " at " + describeOffset(at) +
                        " lies outside the central directory");
        }
        if (view.u32(at) != zipformat::kCentralHeaderSignature)
        {
            throw Error(entry + ": bad signature at " + describeOffset(at));
        }
        CentralHeader header;
        header.offset = at;
        namespace central = zipformat::central;
        header.versionMadeBy = view.u16(at + central::kVersionMadeBy);
        const std::uint16_t nameLength = readHeaderFields(view, at + central::kShared, header);
        header.commentLength = view.u16(at + central::kCommentLength);
        header.diskStart = view.u16(at + central::kDiskStart);
        header.internalAttributes = view.u16(at + central::kInternalAttributes);
        header.externalAttributes = view.u32(at + central::kExternalAttributes);
        header.localHeaderOffset = view.u32(at + central::kLocalHeaderOffset);
        const std::uint64_t next = at + zipformat::kCentralHeaderSize + nameLength +
                                   header.extraLength + header.commentLength;
        if (next > archive.start + centralEnd)
        {
            throw Error(entry + ": name, extra field or comment runs past the central directory");
        }
        header.name = std::string(view.slice(at + zipformat::kCentralHeaderSize, nameLength));
        archive.central.push_back(header);
        at = next;
    }

    for (const CentralHeader& central : archive.central)
    {
        const std::string entry = what + ": local header of " + velasupport::quoted(central.name);
        LocalHeader local;
        local.offset = archive.start + central.localHeaderOffset;
        if (!view.fits(local.offset, zipformat::kLocalHeaderSize) || local.offset >= end.offset)
        {
            throw Error(entry + " at " + describeOffset(local.offset) +
                        " lies outside the archive");
        }
        if (view.u32(local.offset) != zipformat::kLocalHeaderSignature)
        {
            throw Error(entry + ": bad signature at " + describeOffset(local.offset));
        }
        const std::uint16_t nameLength =
            readHeaderFields(view, local.offset + zipformat::local::kShared, local);
        local.dataOffset =
            local.offset + zipformat::kLocalHeaderSize + nameLength + local.extraLength;
        if (local.dataOffset > end.offset)
        {
            throw Error(entry + ": name or extra field runs past the archive");
        }
        local.name =
            std::string(view.slice(local.offset + zipformat::kLocalHeaderSize, nameLength));
        // The central directory's size is the one to trust: with a data descriptor the local
        // header's sizes are zero.
        if (!view.fits(local.dataOffset, central.compressedSize) ||
            local.dataOffset + central.compressedSize > end.offset)
        {
            throw Error(entry + ": " + std::to_string(central.compressedSize) +
                        " bytes of data at " + describeOffset(local.dataOffset) +
                        " run past the archive");
        }
        archive.local.push_back(local);
    }
    return archive;
}

} // namespace bundlepack
