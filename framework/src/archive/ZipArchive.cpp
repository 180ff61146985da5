/*
 * Reads ZIP archives that sit at the end of a byte source and may have other data in front of
 * them. Construction searches backwards for the end record, derives from it where the archive
 * starts, then turns the central directory into a list of entries and an index by name. Reading an
 * entry follows its local header to the data, copies or inflates it and compares the CRC-32. The
 * last bytes loaded by the search stay in memory and serve later reads that fall wholly inside
 * them. Read errors from the source are turned into ZipError, like faults in the format.
 */
#include "archive/ZipArchive.h"

#include "ZipFormat.h"
#include "archive/LinkedArchive.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <sstream>
#include <utility>

namespace cppmicroservices::archive
{

namespace
{

// A central directory this large is not a resource archive; refuse it rather than allocate.
constexpr std::uint64_t MaxCentralDirectorySize = 64u * 1024u * 1024u;
// Upper bound on the compressed bytes Inflate holds at a time.
constexpr std::size_t ChunkSize = 64 * 1024;
// Size of the first step back from the end of the source when searching for the end record.
constexpr std::size_t EndRecordChunkSize = 4 * 1024;

// ZIP fields are little-endian and unaligned, so values are put together byte by byte, which works
// on any host. The bytes 50 4B give 0x4B50.
std::uint16_t Get16(std::uint8_t const* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t Get32(std::uint8_t const* p)
{
    // Each byte is widened before its shift; p[3] << 24 on a plain int could overflow into the
    // sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::string Hex(std::uint32_t value)
{
    std::ostringstream o;
    o << "0x" << std::hex << value;
    return o.str();
}

// Names are shown in messages; keep control characters out of them.
std::string Printable(std::string const& name)
{
    std::string out;
    for (char c : name)
    {
        // Plain char may be signed; without the cast, bytes from 0x80 up would be negative and
        // pass the < 0x20 test. This way UTF-8 names are left as they are.
        auto const u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f)
        {
            // substr(2) drops the "0x" that Hex puts in front. There is no zero padding, so an
            // escape byte becomes \x1b and a newline \xa.
            out += "\\x" + Hex(u).substr(2);
        }
        else
        {
            out.push_back(c);
        }
    }
    return "\"" + out + "\"";
}

} // namespace

ZipArchive ZipArchive::Open(std::string const& path)
{
    // No archive object exists yet, so a failure to open the file is made into a ZipError here,
    // with the path as its name, instead of through Fail.
    std::shared_ptr<ByteSource const> source;
    try
    {
        source = std::make_shared<FileSource>(path);
    }
    catch (std::runtime_error const& e)
    {
        throw ZipError(path, e.what());
    }
    return OpenLinkedOrAppended(std::move(source));
}

ZipArchive ZipArchive::Open(std::uint8_t const* data, std::size_t size, std::string const& name)
{
    return OpenLinkedOrAppended(std::make_shared<MemorySource>(data, size, name));
}

// The order matters: ReadEndRecord sets start, cdOffset, cdSize and entryCount, and
// ReadCentralDirectory relies on all four. A fault in either throws, so no half-read archive is
// ever handed out.
ZipArchive::ZipArchive(std::shared_ptr<ByteSource const> src) : source(std::move(src))
{
    ReadEndRecord();
    ReadCentralDirectory();
}

void ZipArchive::Fail(std::string const& fault) const
{
    throw ZipError(Name(), fault);
}

void ZipArchive::ReadEndRecord()
{
    std::uint64_t const size = source->Size();
    // This also keeps size - kEndRecordSize below from wrapping around.
    if (size < zipformat::kEndRecordSize)
    {
        Fail("no end-of-central-directory record (the file has only " + std::to_string(size) +
             " bytes)");
    }
    std::uint64_t const windowSize = std::min<std::uint64_t>(size, zipformat::kEndRecordSearchSpan);
    std::uint64_t const windowStart = size - windowSize;
    // The window is read backwards, a small chunk first: the record is almost always in the
    // last bytes, so the rest of the window need not be read (nor a buffer of its size filled).
    // Each further chunk doubles what is held, so a long search copies the bytes only twice.
    std::vector<std::uint8_t> window; // the bytes from `loaded` to the end of the file
    std::uint64_t loaded = size;
    // Extends window downwards until it covers offset `needed`, keeping the invariant that window
    // holds exactly the bytes from loaded to the end. The amounts held go 4 KiB, 8 KiB, 16 KiB and
    // so on, cut off at windowStart. Callers must not ask for less than windowStart, or the loop
    // could not end.
    auto const loadBefore = [&](std::uint64_t needed)
    {
        while (loaded > needed)
        {
            auto const n = static_cast<std::size_t>(std::min<std::uint64_t>(
                std::max<std::uint64_t>(EndRecordChunkSize, window.size()), loaded - windowStart));
            std::vector<std::uint8_t> grown(n + window.size());
            try
            {
                source->Read(loaded - n, grown.data(), n);
            }
            catch (std::runtime_error const& e)
            {
                Fail(e.what());
            }
            // The bytes already held belong behind the n new ones. This may reallocate, so
            // pointers into window must be taken after the call, as r is below.
            std::copy(window.begin(), window.end(), grown.begin() + static_cast<std::ptrdiff_t>(n));
            window.swap(grown);
            loaded -= n;
        }
    };

    // The last consistent record wins: a stray signature in a comment or in trailing bytes
    // must not hide the real one, and the real one must not be taken for a stray one.
    std::string firstFault;
    // The + 1 and the decrement inside the condition make the first position tested size -
    // kEndRecordSize, where a whole record just fits, and the last one windowStart itself.
    // Counting down in the condition avoids an unsigned wrap when windowStart is 0.
    for (std::uint64_t position = size - zipformat::kEndRecordSize + 1; position-- > windowStart;)
    {
        // A record is read with the ZIP64 locator that may precede it.
        std::uint64_t const before =
            std::min<std::uint64_t>(position - windowStart, zipformat::kZip64LocatorSize);
        // Afterwards loaded <= position - before, so r lies inside window and so do the `before`
        // bytes in front of it.
        loadBefore(position - before);
        std::uint8_t const* r = window.data() + (position - loaded);
        if (Get32(r) != zipformat::kEndRecordSignature)
        {
            continue;
        }
        std::uint16_t const disk = Get16(r + zipformat::end::kDisk);
        std::uint16_t const cdDisk = Get16(r + zipformat::end::kCentralDisk);
        std::uint16_t const entriesOnDisk = Get16(r + zipformat::end::kEntriesOnDisk);
        std::uint16_t const totalEntries = Get16(r + zipformat::end::kEntriesTotal);
        std::uint32_t const size32 = Get32(r + zipformat::end::kCentralSize);
        std::uint32_t const offset32 = Get32(r + zipformat::end::kCentralOffset);
        std::string fault;
        // A field at its ZIP64 marker value means that the real number stands in a separate ZIP64
        // record. The locator is looked for only when a full locator's length lies in the window
        // before r; otherwise r - kZip64LocatorSize would point outside the buffer.
        if (totalEntries == zipformat::kZip64Count || size32 == zipformat::kZip64Value ||
            offset32 == zipformat::kZip64Value ||
            (before == zipformat::kZip64LocatorSize &&
             Get32(r - zipformat::kZip64LocatorSize) == zipformat::kZip64LocatorSignature))
        {
            fault = "ZIP64 archives are not supported";
        }
        else if (disk != 0 || cdDisk != 0 || entriesOnDisk != totalEntries)
        {
            fault = "multi-disk archives are not supported";
        }
        else if (std::uint64_t(offset32) + size32 > position)
        {
            fault = "the central directory (offset " + std::to_string(offset32) + ", size " +
                    std::to_string(size32) + ") does not fit before the end record at offset " +
                    std::to_string(position);
        }
        else if (size32 > MaxCentralDirectorySize)
        {
            fault = "the central directory is too large (" + std::to_string(size32) + " bytes)";
        }
        else if (std::uint64_t(totalEntries) * zipformat::kCentralHeaderSize > size32)
        {
            fault = "the end record declares " + std::to_string(totalEntries) +
                    " entries, more than fit in a central directory of " + std::to_string(size32) +
                    " bytes";
        }
        if (fault.empty())
        {
            // The bytes read for the search are kept for ReadBytes, so the central directory of a
            // small archive usually needs no second read.
            tail.swap(window);
            tailStart = loaded;
            cdSize = size32;
            entryCount = totalEntries;
            // The central directory is taken to end right where the end record begins, which shows
            // how much foreign data precedes the archive. With the record at 1500, a stored offset
            // of 900 and a size of 100, start is 500 and cdOffset 1400. The fit check above keeps
            // this from going below zero.
            start = position - (std::uint64_t(offset32) + size32);
            cdOffset = start + offset32;
            return;
        }
        // Since the search runs backwards, the fault kept is that of the candidate nearest the end
        // of the file. It is reported only if no earlier position holds a consistent record.
        if (firstFault.empty())
        {
            firstFault = fault + " (end record at offset " + std::to_string(position) + ")";
        }
    }
    if (!firstFault.empty())
    {
        Fail(firstFault);
    }
    Fail("no end-of-central-directory record in the last " + std::to_string(windowSize) + " bytes");
}

void ZipArchive::ReadBytes(std::uint64_t offset, void* out, std::size_t count) const
{
    // Written with subtractions so that a huge offset or count cannot overflow a sum. With
    // tailStart 1000 and 500 bytes held, 300 bytes at 1200 come from tail, while 301 go to the
    // source, which does its own bounds handling. A range that begins before tailStart is read
    // from the source as a whole.
    if (offset >= tailStart && offset - tailStart <= tail.size() &&
        count <= tail.size() - (offset - tailStart))
    {
        std::copy_n(tail.data() + (offset - tailStart), count, static_cast<std::uint8_t*>(out));
        return;
    }
    source->Read(offset, out, count);
}

void ZipArchive::ReadCentralDirectory()
{
    // ReadEndRecord has capped cdSize at MaxCentralDirectorySize, which bounds this allocation,
    // and has checked that entryCount headers can fit in it, which bounds the reserve below.
    std::vector<std::uint8_t> cd(static_cast<std::size_t>(cdSize));
    try
    {
        ReadBytes(cdOffset, cd.data(), cd.size());
    }
    catch (std::runtime_error const& e)
    {
        Fail(e.what());
    }
    // Equals the offset stored in the end record. Entry offsets count from the archive start too,
    // so they are compared with this and not with the absolute cdOffset.
    std::uint64_t const cdRelative = cdOffset - start;
    std::size_t pos = 0;
    entries.reserve(static_cast<std::size_t>(entryCount));
    for (std::uint64_t index = 0; index < entryCount; ++index)
    {
        // Messages are made only for a fault: this runs for every entry of every install.
        auto const where = [index] { return "central directory entry " + std::to_string(index); };
        // pos never exceeds cd.size(), because it only advances by a recordSize already found to
        // fit. The subtraction therefore cannot wrap.
        if (cd.size() - pos < zipformat::kCentralHeaderSize)
        {
            Fail(where() + " is truncated");
        }
        std::uint8_t const* h = cd.data() + pos;
        if (Get32(h) != zipformat::kCentralHeaderSignature)
        {
            Fail(where() + " has a bad signature " + Hex(Get32(h)));
        }
        ZipEntry entry;
        entry.flags = Get16(h + zipformat::central::kFlags);
        entry.method = Get16(h + zipformat::central::kMethod);
        entry.modifiedTime = Get16(h + zipformat::central::kShared + zipformat::shared::kTime);
        entry.modifiedDate = Get16(h + zipformat::central::kShared + zipformat::shared::kDate);
        entry.crc32 = Get32(h + zipformat::central::kCrc);
        entry.compressedSize = Get32(h + zipformat::central::kCompressedSize);
        entry.uncompressedSize = Get32(h + zipformat::central::kUncompressedSize);
        std::size_t const nameLength = Get16(h + zipformat::central::kNameLength);
        std::size_t const extraLength = Get16(h + zipformat::central::kExtraLength);
        std::size_t const commentLength = Get16(h + zipformat::central::kCommentLength);
        std::uint16_t const diskStart = Get16(h + zipformat::central::kDiskStart);
        entry.externalAttributes = Get32(h + zipformat::central::kExternalAttributes);
        entry.localHeaderOffset = Get32(h + zipformat::central::kLocalHeaderOffset);
        // A record is a fixed header followed by name, extra field and comment. A nine-byte name
        // with neither of the others takes kCentralHeaderSize + 9 bytes. The sum must be checked
        // against the bytes left before the name is copied.
        std::size_t const recordSize =
            zipformat::kCentralHeaderSize + nameLength + extraLength + commentLength;
        if (cd.size() - pos < recordSize)
        {
            Fail(where() + " runs past the end of the central directory");
        }
        entry.name.assign(reinterpret_cast<char const*>(h + zipformat::kCentralHeaderSize),
                          nameLength);
        auto const what = [&entry] { return "entry " + Printable(entry.name); };
        if (entry.compressedSize == zipformat::kZip64Value ||
            entry.uncompressedSize == zipformat::kZip64Value ||
            entry.localHeaderOffset == zipformat::kZip64Value)
        {
            Fail(what() + " uses ZIP64 fields, which are not supported");
        }
        if (diskStart != 0)
        {
            Fail(what() + " starts on disk " + std::to_string(diskStart) +
                 "; multi-disk archives are not supported");
        }
        // The sum is made in 64 bits, as a 32-bit offset near its maximum would wrap and pass. At
        // least a fixed local header must fit before the central directory.
        if (std::uint64_t(entry.localHeaderOffset) + zipformat::kLocalHeaderSize > cdRelative)
        {
            Fail(what() + " has its local header at offset " +
                 std::to_string(entry.localHeaderOffset) +
                 ", outside the archive's data (which ends at offset " +
                 std::to_string(cdRelative) + ")");
        }
        entries.push_back(std::move(entry));
        pos += recordSize;
    }
    // Entry count and directory size must agree exactly; leftover bytes mean that one of the two
    // is wrong.
    if (pos != cd.size())
    {
        Fail("the central directory has " + std::to_string(cd.size() - pos) +
             " unexplained bytes after its " + std::to_string(entryCount) + " entries");
    }
    // The index is built only after entries has its final size. Its keys are views into the names,
    // and a short name may be stored inside the string object itself, so a reallocation of entries
    // would leave views dangling.
    byName.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        // emplace does nothing when the key exists, so the first of several equal names stays the
        // one that is found.
        byName.emplace(entries[i].name, i);
    }
}

// The pointer refers into entries, so it must not be used after the archive is destroyed.
ZipEntry const* ZipArchive::Find(std::string const& name) const
{
    auto const it = byName.find(name);
    return it == byName.end() ? nullptr : &entries[it->second];
}

std::string ZipArchive::Read(std::string const& name, std::uint64_t maxSize) const
{
    ZipEntry const* entry = Find(name);
    if (entry == nullptr)
    {
        Fail("no entry " + Printable(name));
    }
    return Read(*entry, maxSize);
}

// The checks run from cheap to costly: flags, method and declared size first, then the local
// header, then the data. Every offset is proved to lie before the central directory before bytes
// are read from it.
std::string ZipArchive::Read(ZipEntry const& entry, std::uint64_t maxSize) const
{
    auto const what = [&entry] { return "entry " + Printable(entry.name); };
    if ((entry.flags & zipformat::kFlagEncrypted) != 0)
    {
        Fail(what() + " is encrypted, which is not supported");
    }
    if (entry.method != zipformat::kMethodStored && entry.method != zipformat::kMethodDeflate)
    {
        Fail(what() + " uses compression method " + std::to_string(entry.method) +
             "; only stored (0) and deflate (8) are supported");
    }
    // Checked before any buffer is made, since the output is allocated at the declared size.
    if (entry.uncompressedSize > maxSize)
    {
        Fail(what() + " declares " + std::to_string(entry.uncompressedSize) +
             " bytes, more than the limit of " + std::to_string(maxSize));
    }

    std::uint64_t const cdRelative = cdOffset - start;
    // Tested again although ReadCentralDirectory did so, because this method is public and takes
    // any ZipEntry, including one the caller filled in.
    if (std::uint64_t(entry.localHeaderOffset) + zipformat::kLocalHeaderSize > cdRelative)
    {
        Fail(what() + " has its local header outside the archive's data");
    }
    std::uint64_t const headerOffset = start + entry.localHeaderOffset;
    std::array<std::uint8_t, zipformat::kLocalHeaderSize> header{};
    std::string localName;
    std::uint64_t dataOffset = 0;
    try
    {
        ReadBytes(headerOffset, header.data(), header.size());
        if (Get32(header.data()) != zipformat::kLocalHeaderSignature)
        {
            Fail(what() + " has a bad local header signature " + Hex(Get32(header.data())) +
                 " at offset " + std::to_string(headerOffset));
        }
        // Name and extra lengths are taken from the local header, as its extra field may differ in
        // length from the central one. With the header at 500, a five-byte name and no extra
        // field, the data starts 5 bytes after the fixed header's end.
        std::uint64_t const nameLength = Get16(header.data() + zipformat::local::kNameLength);
        std::uint64_t const extraLength = Get16(header.data() + zipformat::local::kExtraLength);
        dataOffset = headerOffset + zipformat::kLocalHeaderSize + nameLength + extraLength;
        if (dataOffset > cdOffset)
        {
            Fail(what() + " has a local header that runs into the central directory");
        }
        localName.resize(static_cast<std::size_t>(nameLength));
        ReadBytes(headerOffset + zipformat::kLocalHeaderSize, localName.data(), localName.size());
    }
    catch (ZipError const&)
    {
        // ZipError is itself a runtime_error. Without this handler the faults raised inside the
        // try block would be caught below and wrapped a second time, repeating the "Invalid zip
        // archive" prefix.
        throw;
    }
    catch (std::runtime_error const& e)
    {
        Fail(e.what());
    }
    // Both headers must name the same file; otherwise the central offset leads to some other
    // entry's data.
    if (localName != entry.name)
    {
        Fail(what() + " has the name " + Printable(localName) + " in its local header");
    }
    // dataOffset <= cdOffset was established above, so the difference cannot wrap.
    if (entry.compressedSize > cdOffset - dataOffset)
    {
        Fail(what() + " has " + std::to_string(entry.compressedSize) + " bytes of data at offset " +
             std::to_string(dataOffset) + ", running past the central directory at offset " +
             std::to_string(cdOffset));
    }

    std::string data;
    if (entry.method == zipformat::kMethodStored)
    {
        // Stored data is a plain copy, so compressedSize, which was checked against the archive's
        // bounds, must equal the size that is allocated and read.
        if (entry.compressedSize != entry.uncompressedSize)
        {
            Fail(what() + " is stored but its sizes differ (" +
                 std::to_string(entry.compressedSize) + " and " +
                 std::to_string(entry.uncompressedSize) + ")");
        }
        data.resize(entry.uncompressedSize);
        try
        {
            ReadBytes(dataOffset, data.data(), data.size());
        }
        catch (std::runtime_error const& e)
        {
            Fail(e.what());
        }
    }
    else
    {
        data = Inflate(entry, dataOffset);
    }

    // The inner call with Z_NULL yields zlib's starting value. The narrowing to uInt loses
    // nothing, because the data has exactly the length of a 32-bit size field.
    auto const crc = static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0),
                                                      reinterpret_cast<Bytef const*>(data.data()),
                                                      static_cast<uInt>(data.size())));
    if (crc != entry.crc32)
    {
        Fail(what() + " fails its CRC-32 check (stored " + Hex(entry.crc32) + ", computed " +
             Hex(crc) + ")");
    }
    return data;
}

// Relies on Read having checked the declared size against the limit and the compressed range
// against the central directory. The CRC is left to Read as well.
std::string ZipArchive::Inflate(ZipEntry const& entry, std::uint64_t dataOffset) const
{
    auto const what = [&entry] { return "entry " + Printable(entry.name); };
    z_stream stream{};
    // ZIP entries hold bare deflate data without zlib's header and checksum, so zlib has to be set
    // to raw mode.
    if (inflateInit2(&stream, zipformat::kRawDeflateWindowBits) != Z_OK)
    {
        Fail("cannot initialise zlib for " + what());
    }
    // Releases zlib's state on every way out, including the exceptions that Fail throws. It is
    // declared after the successful init, so a failed init is not followed by inflateEnd.
    struct End
    {
        z_stream& s;
        ~End() { inflateEnd(&s); }
    } end{stream};

    // The output is inflated in place, into exactly the declared size (which Read bounded), and
    // the input read in chunks no larger than the entry.
    std::string out(entry.uncompressedSize, '\0');
    std::vector<std::uint8_t> input(
        static_cast<std::size_t>(std::min<std::uint64_t>(entry.compressedSize, ChunkSize)));
    // Once the output is full, one more byte of room shows whether the stream goes on.
    unsigned char beyond = 0;
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    std::uint64_t remaining = entry.compressedSize;
    std::uint64_t offset = dataOffset;
    while (true)
    {
        // Refills only once zlib has used up the whole chunk, as the buffer is overwritten from
        // its start.
        if (stream.avail_in == 0 && remaining > 0)
        {
            auto const n = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, ChunkSize));
            try
            {
                ReadBytes(offset, input.data(), n);
            }
            catch (std::runtime_error const& e)
            {
                Fail(e.what());
            }
            offset += n;
            remaining -= n;
            stream.next_in = input.data();
            stream.avail_in = static_cast<uInt>(n);
        }
        // A stream may still have its end marker to process when the last declared byte is
        // written, so the loop goes on with one spare byte. For a declared size of 10, either the
        // stream ends with total_out at 10 or an eleventh byte lands in `beyond` and the next
        // check fails.
        if (stream.avail_out == 0)
        {
            stream.next_out = &beyond;
            stream.avail_out = 1;
        }
        int const ret = inflate(&stream, Z_NO_FLUSH);
        if (stream.total_out > entry.uncompressedSize)
        {
            Fail(what() + " inflates past its declared size of " +
                 std::to_string(entry.uncompressedSize) + " bytes");
        }
        if (ret == Z_STREAM_END)
        {
            break;
        }
        // Input was refilled if there was more and output has at least one byte of room, so
        // Z_BUF_ERROR can only mean that the input ran out. Z_OK with the output just filled is
        // not a fault yet: the next round supplies the spare byte and lets zlib finish.
        if (ret == Z_BUF_ERROR ||
            (ret == Z_OK && stream.avail_in == 0 && remaining == 0 && stream.avail_out != 0))
        {
            // No progress possible: the input ended inside the stream.
            Fail(what() + " has a truncated deflate stream");
        }
        if (ret != Z_OK)
        {
            Fail(what() + " has corrupt deflate data" +
                 (stream.msg != nullptr ? std::string(": ") + stream.msg : std::string()));
        }
    }
    // The compressed size must match the stream exactly; both unread input and bytes never loaded
    // count as surplus.
    if (stream.avail_in != 0 || remaining != 0)
    {
        Fail(what() + " has " + std::to_string(stream.avail_in + remaining) +
             " bytes after the end of its deflate stream");
    }
    // Too much output was caught in the loop, so this finds streams that end early and would leave
    // zero bytes at the end of out.
    if (stream.total_out != entry.uncompressedSize)
    {
        Fail(what() + " inflates to " + std::to_string(stream.total_out) +
             " bytes, not the declared " + std::to_string(entry.uncompressedSize));
    }
    return out;
}

} // namespace cppmicroservices::archive
