// The resource-archive reader and the bundle listing built on it, against archives made here
// with zlib, each fault made on purpose.

#include "archive/BundleArchive.h"
#include "archive/ZipArchive.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <typeinfo>
#include <vector>

using cppmicroservices::any_cast;
using cppmicroservices::AnyMap;
using cppmicroservices::archive::ZipArchive;
using cppmicroservices::archive::ZipError;

namespace
{

using Bytes = std::vector<std::uint8_t>;

// Appends the low 16 bits of v with the low byte first, as zip fields are stored, and drops
// anything above them. 0x0800 goes out as the bytes 00 08.
void Put16(Bytes& b, std::uint32_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Splits v into halves and sends the low one first, so the four bytes come out little-endian
// whatever the host: 0x04034b50 becomes 50 4b 03 04.
void Put32(Bytes& b, std::uint32_t v)
{
    Put16(b, v & 0xffff);
    Put16(b, v >> 16);
}

// Compresses in one call, with the EXPECT form of the checks because ASSERT can't be used in a
// function that returns a value. Build stores the result as entry data, and
// ReadRejectsBrokenEntries cuts or extends it to make faulty streams.
std::string RawDeflate(std::string const& data)
{
    z_stream s{};
    // The negative window size makes zlib write a bare deflate stream with no header or checksum
    // trailer, which is the form a zip entry holds.
    EXPECT_EQ(deflateInit2(&s, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound has to follow deflateInit2, since its answer depends on the stream's settings.
    // A buffer of that size lets a single deflate call with Z_FINISH reach Z_STREAM_END.
    std::string out(deflateBound(&s, static_cast<uLong>(data.size())), '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    // The buffer was sized for the worst case, so it is cut to the bytes really written. Leftover
    // zeros would otherwise count as entry data after the end of the stream.
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// CRC-32 of the uncompressed text, started from zlib's initial value 0. Empty content gives 0.
std::uint32_t Crc(std::string const& data)
{
    return static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<Bytef const*>(data.data()), static_cast<uInt>(data.size())));
}

// One entry as it will be written; the optional fields override what the central directory
// (and, unless dataDescriptor, the local header) claims.
struct EntryLayout
{
    // Must not be empty: Build looks at its last character to tell a folder from a file.
    std::string name;
    // The uncompressed text. Its size and CRC are what the headers declare unless overridden, even
    // when rawData replaces the stored bytes.
    std::string content;
    // Build compresses the content for 8 only. With any other number, such as the 12 of the
    // unsupported-method case, the content is stored as it is and just the header claims that
    // method.
    std::uint16_t method = 8;
    bool dataDescriptor = false; // flags bit 3: zeros in the local header, a descriptor after
    // Added to the flags of both headers without changing the data: the "encrypted" case sets bit
    // 0 over a plain deflated manifest.
    std::uint16_t extraFlags = 0;
    std::optional<std::string> rawData; // the bytes stored instead of the compressed content
    // Unset values are worked out in Build. The CRC and the sizes go to the central record and to
    // the local header or the descriptor; localOffset goes to the central record alone.
    std::optional<std::uint32_t> crc, compressedSize, uncompressedSize, localOffset;
    // This and the two fields below alter the local header only, so the central record stays right
    // and the two disagree.
    std::optional<std::string> localName;
    std::optional<std::uint32_t> localSignature;
    std::optional<std::uint16_t> localMethod;
};

// Fills in the two parts that differ between entries and leaves the defaults: deflated, no
// descriptor, no overrides. Folder entries need method 0 set afterwards, as even empty content
// deflates to a few bytes.
EntryLayout Entry(std::string name, std::string content)
{
    EntryLayout e;
    e.name = std::move(name);
    e.content = std::move(content);
    return e;
}

// Describes a whole file for Build. Tests start from a good layout, change one thing and build it,
// so the rest of the archive stays consistent with itself and one fault is met at a time.
struct ZipLayout
{
    std::vector<EntryLayout> entries;
    std::string prefix;   // bytes before the archive (the module itself)
    std::string trailing; // bytes after the end record
    std::string comment;
    std::uint16_t disk = 0;
    // Written to both count fields of the end record in place of the real number of entries.
    std::optional<std::uint16_t> entryCount;
    // Both replace the true values in the end record only; the directory itself is still written
    // where it belongs and at its full length.
    std::optional<std::uint32_t> cdSize, cdOffset;
    // Applied to the record of every entry, so the first one read already shows it.
    std::optional<std::uint32_t> cdSignature;
    std::size_t cdPadding = 0; // counted in the central directory size
};

// Lays out local headers with their data, then the central directory, then the end record. The
// directory is collected in a second buffer during the same pass, because each of its records
// needs the offset of a local header just written. Offsets count from the start of the archive,
// not of the file: the prefix goes on last and nothing is adjusted for it, so a reader has to work
// out where the archive starts.
Bytes Build(ZipLayout const& layout)
{
    Bytes zip;
    Bytes cd;
    for (auto const& e : layout.entries)
    {
        // rawData wins over the method, which lets a case store a damaged stream under a header
        // that still says deflate.
        std::string const data =
            e.rawData ? *e.rawData : (e.method == 8 ? RawDeflate(e.content) : e.content);
        // Computed from the content and not from the stored bytes, so a case that replaces the
        // data keeps a true CRC and uncompressed size, and only the stream is at fault.
        std::uint32_t const crc = e.crc.value_or(Crc(e.content));
        std::uint32_t const csize = e.compressedSize.value_or(std::uint32_t(data.size()));
        std::uint32_t const usize = e.uncompressedSize.value_or(std::uint32_t(e.content.size()));
        std::uint16_t const flags =
            static_cast<std::uint16_t>(0x0800 | (e.dataDescriptor ? 0x0008 : 0) | e.extraFlags);
        // Has to be taken before the local header is appended, as it is the position where that
        // header starts: 0 for the first entry.
        std::uint32_t const offset = static_cast<std::uint32_t>(zip.size());
        std::string const localName = e.localName.value_or(e.name);

        Put32(zip, e.localSignature.value_or(0x04034b50));
        Put16(zip, 20);
        Put16(zip, flags);
        Put16(zip, e.localMethod.value_or(e.method));
        Put32(zip, 0); // time, date
        // With a descriptor the local header says zero for the CRC and both sizes, so a reader has
        // to take them from the central record.
        Put32(zip, e.dataDescriptor ? 0 : crc);
        Put32(zip, e.dataDescriptor ? 0 : csize);
        Put32(zip, e.dataDescriptor ? 0 : usize);
        Put16(zip, static_cast<std::uint32_t>(localName.size()));
        Put16(zip, 0);
        zip.insert(zip.end(), localName.begin(), localName.end());
        zip.insert(zip.end(), data.begin(), data.end());
        // The descriptor repeats the same values, overrides included, directly after the data. It
        // is 16 bytes long, and the next local header starts behind it.
        if (e.dataDescriptor)
        {
            Put32(zip, 0x08074b50);
            Put32(zip, crc);
            Put32(zip, csize);
            Put32(zip, usize);
        }

        Put32(cd, layout.cdSignature.value_or(0x02014b50));
        Put16(cd, 0);  // version made by
        Put16(cd, 20); // version needed
        Put16(cd, flags);
        Put16(cd, e.method);
        Put32(cd, 0);
        Put32(cd, crc);
        Put32(cd, csize);
        Put32(cd, usize);
        Put16(cd, static_cast<std::uint32_t>(e.name.size()));
        Put16(cd, 0); // extra
        Put16(cd, 0); // comment
        Put16(cd, 0); // disk start
        Put16(cd, 0); // internal attributes
        // A name ending in a slash marks a folder here, and back() on an empty name would be
        // undefined.
        Put32(cd, e.name.back() == '/' ? 0x10 : 0);
        Put32(cd, e.localOffset.value_or(offset));
        cd.insert(cd.end(), e.name.begin(), e.name.end());
    }
    // Zero bytes after the last record. They become part of cd, so the size in the end record
    // covers them, while the entry count does not.
    cd.insert(cd.end(), layout.cdPadding, 0);
    // Taken before the directory is appended, when the archive's length so far is the offset at
    // which the directory begins.
    std::uint32_t const cdOffset = static_cast<std::uint32_t>(zip.size());
    zip.insert(zip.end(), cd.begin(), cd.end());
    // The field has 16 bits, so a layout can hold at most 65535 entries before the count wraps.
    // The largest one here has 40000.
    auto const count = static_cast<std::uint16_t>(layout.entries.size());
    Put32(zip, 0x06054b50);
    Put16(zip, layout.disk);
    Put16(zip, layout.disk);
    // The format has one count for this disk and one for the whole archive; both get the same
    // value, as do the two disk numbers above.
    Put16(zip, layout.entryCount.value_or(count));
    Put16(zip, layout.entryCount.value_or(count));
    Put32(zip, layout.cdSize.value_or(static_cast<std::uint32_t>(cd.size())));
    Put32(zip, layout.cdOffset.value_or(cdOffset));
    Put16(zip, static_cast<std::uint32_t>(layout.comment.size()));
    zip.insert(zip.end(), layout.comment.begin(), layout.comment.end());

    // The prefix and the trailing bytes are put around the finished archive, and no field in it
    // tells of them.
    Bytes file(layout.prefix.begin(), layout.prefix.end());
    file.insert(file.end(), zip.begin(), zip.end());
    file.insert(file.end(), layout.trailing.begin(), layout.trailing.end());
    return file;
}

// The nested part gives the listing test a path through a map, a list and a map again, read there
// as scr.components.0.name.
std::string const Manifest =
    R"({"bundle.symbolic_name": "com_tarvex_nexarcfvela", "bundle.activator": false,)"
    R"( "bundle.version": "1.0.0", "scr": {"version": 1, "components": [{"name": "c"}]}})";

// The layout the resource compiler writes: deflated manifest with a data descriptor, then the
// directory entry.
ZipLayout SampleLayout()
{
    ZipLayout layout;
    EntryLayout manifest = Entry("com_tarvex_nexarcfvela/manifest.json", Manifest);
    manifest.dataDescriptor = true;
    EntryLayout directory = Entry("com_tarvex_nexarcfvela/", "");
    directory.method = 0;
    layout.entries = {manifest, directory};
    // The literal is split because E is a hexadecimal digit and would be taken into the \x7f
    // escape. With the 4 bytes here and 1000 more, the archive starts at offset 1004, a number
    // that several tests rely on.
    layout.prefix = std::string("\x7f"
                                "ELF",
                                4) +
                    std::string(1000, '\x01');
    return layout;
}

// Passes a pointer into the vector, so callers keep the bytes in a named local that outlives the
// archive. "module.so" is the name that the fault messages are expected to carry.
ZipArchive OpenBytes(Bytes const& b)
{
    return ZipArchive::Open(b.data(), b.size(), "module.so");
}

// ---- reading good archives ------------------------------------------------------------------

TEST(ZipArchiveTest, ReadsAnAppendedArchive)
{
    Bytes const file = Build(SampleLayout());
    ZipArchive const zip = OpenBytes(file);
    // 4 + 1000 bytes of prefix. The archive records no such number, so the reader has to derive it
    // from where the end record and the directory really lie.
    EXPECT_EQ(zip.ArchiveStart(), 1004u);
    ASSERT_EQ(zip.Entries().size(), 2u);
    EXPECT_EQ(zip.Entries()[0].name, "com_tarvex_nexarcfvela/manifest.json");
    EXPECT_FALSE(zip.Entries()[0].IsDirectory());
    EXPECT_EQ(zip.Entries()[1].name, "com_tarvex_nexarcfvela/");
    EXPECT_TRUE(zip.Entries()[1].IsDirectory());
    EXPECT_EQ(zip.Read("com_tarvex_nexarcfvela/manifest.json", 1 << 20), Manifest);
    // A folder entry has no content, so even a limit of 0 bytes lets it be read.
    EXPECT_EQ(zip.Read(zip.Entries()[1], 0), "");
    EXPECT_EQ(zip.Find("nope"), nullptr);
}

TEST(ZipArchiveTest, AcceptedVariants)
{
    // The lambda that uses this captures it by reference, so it has to live as long as the table.
    // It deflates to a small fraction of its 200000 bytes, so it is the output and not the input
    // that is large.
    std::string const big(200000, 'x');
    struct Case
    {
        char const* name;
        std::function<void(ZipLayout&)> change;
    };
    // Each change leaves the entry under test at index 0. The comment case is met by a backward
    // search before the true record and must be passed over. For the border cases, 4096 - 11 =
    // 4085 trailing bytes put 11 bytes of the 22-byte record in the last 4 KiB and 11 before it;
    // 16384 - 11 does the same at the border after 4 + 4 + 8 = 16 KiB.
    Case const cases[] = {
        {"no prefix", [](ZipLayout& s) { s.prefix.clear(); }},
        {"stored manifest", [](ZipLayout& s) { s.entries[0].method = 0; }},
        {"no data descriptor", [](ZipLayout& s) { s.entries[0].dataDescriptor = false; }},
        {"archive comment", [](ZipLayout& s) { s.comment = "built here"; }},
        {"comment holding an end signature",
         [](ZipLayout& s) { s.comment = std::string("PK\x05\x06", 4) + std::string(30, 'z'); }},
        {"trailing bytes within the search window",
         [](ZipLayout& s) { s.trailing = std::string(60000, '\0'); }},
        // The window is read backwards in chunks of 4, 4, 8, 16 and 32 KiB: a record may lie
        // across the border of two.
        {"end record across the first chunk's border",
         [](ZipLayout& s) { s.trailing = std::string(4096 - 11, '\0'); }},
        {"end record across a doubled chunk's border",
         [](ZipLayout& s) { s.trailing = std::string(16384 - 11, '\0'); }},
        {"content larger than one inflate chunk",
         [&big](ZipLayout& s) { s.entries[0].content = big; }},
        // What lies in the chunk that the end record search read is taken from there; these
        // reach before it.
        {"stored entry before the end's first chunk",
         [](ZipLayout& s)
         {
             s.entries[0].method = 0;
             s.entries[0].content = std::string(10000, 'y');
         }},
        {"central directory longer than the end's first chunk",
         [](ZipLayout& s)
         {
             for (int i = 0; i < 100; ++i)
             {
                 s.entries.push_back(Entry("com_tarvex_nexarcfvela/file" + std::to_string(i), "z"));
             }
         }},
    };
    for (auto const& c : cases)
    {
        ZipLayout layout = SampleLayout();
        c.change(layout);
        Bytes const file = Build(layout);
        // Catching here reports a refused variant under its name and lets the remaining cases run.
        try
        {
            ZipArchive const zip = OpenBytes(file);
            EXPECT_EQ(zip.Read(zip.Entries()[0], 1 << 20), layout.entries[0].content) << c.name;
        }
        catch (std::exception const& e)
        {
            ADD_FAILURE() << c.name << ": " << e.what();
        }
    }
}

TEST(ZipArchiveTest, EmptyArchiveHasNoEntries)
{
    // With no entries the file is the bare 22-byte end record, the smallest valid archive:
    // directory size, offset and count are all 0.
    ZipLayout layout;
    Bytes const file = Build(layout);
    EXPECT_TRUE(OpenBytes(file).Entries().empty());
}

// ---- faults found when opening ----------------------------------------------------------------

struct FaultCase
{
    // Shared by the tables for opening, for reading and for the bundle listing. inMessage is a
    // piece of the expected message and is searched for, not compared whole.
    char const* name;
    std::function<void(ZipLayout&)> change;
    char const* inMessage;
};

// The sample layout with the case's change applied, opened (and, with `readFirst`, its first entry
// read): the ZipError message, or nothing when the archive was accepted.
std::optional<std::string> RejectionOf(FaultCase const& c, bool readFirst)
{
    ZipLayout layout = SampleLayout();
    c.change(layout);
    Bytes const file = Build(layout);
    try
    {
        ZipArchive const zip = OpenBytes(file);
        if (readFirst)
        {
            (void)zip.Read(zip.Entries().at(0), 1 << 20);
        }
        return std::nullopt;
    }
    catch (ZipError const& e)
    {
        return std::string(e.what());
    }
}

TEST(ZipArchiveTest, OpenRejectsBrokenStructure)
{
    // A comment length has 16 bits, so a record can start at most 65535 + 22 = 65557 bytes before
    // the end; 65536 trailing bytes put it one further. The sample's directory is (46 + 36) + (46
    // + 23) = 151 bytes, while 40 records need at least 40 * 46 = 1840. For the count of 3, 46
    // zero bytes give the third record room, so its signature is what fails.
    FaultCase const cases[] = {
        {"trailing garbage beyond the search window",
         [](ZipLayout& s) { s.trailing = std::string(65536, '\0'); },
         "no end-of-central-directory"},
        {"central directory past the end record", [](ZipLayout& s) { s.cdOffset = 100000; },
         "does not fit before the end record"},
        {"multi-disk", [](ZipLayout& s) { s.disk = 1; }, "multi-disk"},
        {"ZIP64 marker", [](ZipLayout& s) { s.entryCount = 0xffff; }, "ZIP64"},
        {"more entries than fit", [](ZipLayout& s) { s.entryCount = 40; }, "more than fit"},
        {"entry count beyond the records",
         [](ZipLayout& s)
         {
             s.entryCount = 3;
             s.cdPadding = 46;
         },
         "bad signature"},
        {"bad central signature", [](ZipLayout& s) { s.cdSignature = 0x12345678; },
         "bad signature 0x12345678"},
        {"unexplained central directory bytes", [](ZipLayout& s) { s.cdPadding = 4; },
         "4 unexplained bytes"},
        {"local header outside the data", [](ZipLayout& s) { s.entries[1].localOffset = 5000; },
         "local header at offset 5000"},
        {"ZIP64 entry sizes", [](ZipLayout& s) { s.entries[0].uncompressedSize = 0xffffffffu; },
         "ZIP64"},
    };
    for (auto const& c : cases)
    {
        std::optional<std::string> const what = RejectionOf(c, false);
        // The message can be looked at only when there is one; an accepted archive is reported and
        // the loop moves on.
        if (!what)
        {
            ADD_FAILURE() << c.name << ": accepted";
            continue;
        }
        EXPECT_NE(what->find(c.inMessage), std::string::npos) << c.name << ": " << *what;
        // rfind with position 0 matches at the start only, so this requires the message to begin
        // with the archive's name.
        EXPECT_EQ(what->rfind("Invalid zip archive module.so: ", 0), 0u) << *what;
    }
}

TEST(ZipArchiveTest, OpenRejectsAZip64Locator)
{
    // With the trailing bytes, the locator (20 bytes before the record) lies in the same chunk
    // of the search as the record, or in the chunk before it.
    for (std::size_t const trailing : {std::size_t(0), std::size_t(4064)})
    {
        ZipLayout layout = SampleLayout();
        layout.trailing = std::string(trailing, '\0');
        Bytes file = Build(layout);
        // The record is 22 bytes and a locator the 20 before it. That spot holds the end of the
        // last central record, so the signature overwrites four letters of the folder's name and
        // no length changes. With 4064 trailing bytes the record starts 4086 bytes from the end,
        // inside the last 4096, and the locator 4106 from the end, outside them.
        std::size_t const locator = file.size() - trailing - 22 - 20;
        Bytes const signature = {0x50, 0x4b, 0x06, 0x07};
        std::copy(signature.begin(), signature.end(),
                  file.begin() + static_cast<std::ptrdiff_t>(locator));
        try
        {
            (void)OpenBytes(file);
            ADD_FAILURE() << trailing << " trailing bytes: accepted";
        }
        catch (ZipError const& e)
        {
            EXPECT_NE(std::string(e.what()).find("ZIP64"), std::string::npos) << e.what();
        }
    }
}

TEST(ZipArchiveTest, OpenRejectsARecordRunningPastTheDirectory)
{
    Bytes file = Build(SampleLayout());
    // Holds only because the sample has neither a comment nor trailing bytes.
    std::size_t const endRecord = file.size() - 22;
    // The directory's offset is at byte 16 of the end record and counts from the archive's start,
    // hence the 1004. Reading its two low bytes is enough for an archive this small.
    std::size_t const cdStart = 1004 + (file[endRecord + 16] | (file[endRecord + 17] << 8));
    // Steps over the first central record: 46 fixed bytes and the 36 of its name. The check below
    // stops the test if the sample changes and this no longer lands on a record.
    std::size_t const second = cdStart + 46 + 36;
    ASSERT_EQ(file[second], 0x50);
    // The length goes from 23 to 255, so the record would need 46 + 255 = 301 bytes where 69 are
    // left in the directory.
    file[second + 28] = 0xff; // name length of the last record
    try
    {
        (void)OpenBytes(file);
        FAIL() << "accepted";
    }
    catch (ZipError const& e)
    {
        EXPECT_NE(std::string(e.what()).find("runs past the end of the central directory"),
                  std::string::npos)
            << e.what();
    }
}

TEST(ZipArchiveTest, OpenRejectsInputsWithoutAnEndRecord)
{
    // No bytes at all, a signature with no record behind it, one byte less than the 22 of a
    // record, and an input longer than the search window with no signature in it.
    std::vector<Bytes> const inputs = {
        {},
        {0x50, 0x4b, 0x05, 0x06},
        Bytes(21, 0),
        Bytes(100000, 0x42),
    };
    for (auto const& input : inputs)
    {
        EXPECT_THROW(ZipArchive::Open(input.data(), input.size()), ZipError) << input.size();
    }
    EXPECT_THROW(ZipArchive::Open(nullptr, 0), ZipError);
}

// ---- faults found when reading an entry -------------------------------------------------------

TEST(ZipArchiveTest, ReadRejectsBrokenEntries)
{
    std::string const content = Manifest;
    // The same compression that Build applies, so a case can store half of the true stream, or the
    // stream with bytes added, while the declared CRC and uncompressed size stay those of the
    // manifest.
    std::string const deflated = RawDeflate(content);
    // Sizes are chosen to meet one check each: 100000 is wrong but below the read limit, so it is
    // the inflated length that gives it away, while (1 << 20) + 1 is true and one byte over the
    // limit. A compressed size of 5000 reaches beyond the few hundred bytes before the directory.
    FaultCase const cases[] = {
        {"CRC mismatch", [](ZipLayout& s) { s.entries[0].crc = 0xdeadbeef; }, "CRC-32"},
        {"stored CRC mismatch",
         [](ZipLayout& s)
         {
             s.entries[0].method = 0;
             s.entries[0].crc = 1;
         },
         "CRC-32"},
        {"stored sizes differ",
         [](ZipLayout& s)
         {
             s.entries[0].method = 0;
             s.entries[0].uncompressedSize = 3;
         },
         "sizes differ"},
        {"unsupported method", [](ZipLayout& s) { s.entries[0].method = 12; },
         "compression method 12"},
        {"encrypted", [](ZipLayout& s) { s.entries[0].extraFlags = 1; }, "encrypted"},
        {"bad local signature", [](ZipLayout& s) { s.entries[0].localSignature = 0x01020304; },
         "bad local header signature"},
        {"local name differs", [](ZipLayout& s) { s.entries[0].localName = "other/manifest.jsoX"; },
         "in its local header"},
        {"data past the central directory",
         [](ZipLayout& s) { s.entries[0].compressedSize = 5000; }, "running past the central"},
        {"inflates past its declared size",
         [](ZipLayout& s) { s.entries[0].uncompressedSize = 10; },
         "inflates past its declared size"},
        {"inflates short of its declared size",
         [](ZipLayout& s) { s.entries[0].uncompressedSize = 100000; }, "not the declared 100000"},
        {"truncated deflate stream",
         [&deflated](ZipLayout& s)
         { s.entries[0].rawData = deflated.substr(0, deflated.size() / 2); },
         "truncated deflate stream"},
        {"corrupt deflate data",
         [](ZipLayout& s) { s.entries[0].rawData = std::string(40, '\xff'); },
         "corrupt deflate data"},
        {"bytes after the deflate stream",
         [&deflated](ZipLayout& s) { s.entries[0].rawData = deflated + "junk"; },
         "after the end of its deflate stream"},
        {"declared size over the limit",
         [](ZipLayout& s) { s.entries[0].content = std::string((1 << 20) + 1, 'a'); },
         "more than the limit of 1048576"},
    };
    for (auto const& c : cases)
    {
        std::optional<std::string> const what = RejectionOf(c, true);
        if (!what)
        {
            ADD_FAILURE() << c.name << ": accepted";
            continue;
        }
        EXPECT_NE(what->find(c.inMessage), std::string::npos) << c.name << ": " << *what;
        EXPECT_NE(what->find("module.so"), std::string::npos) << *what;
    }
}

TEST(ZipArchiveTest, ReadOfAMissingEntryNamesIt)
{
    // The archive is a good one, so the error can come only from the lookup by name.
    Bytes const file = Build(SampleLayout());
    ZipArchive const zip = OpenBytes(file);
    try
    {
        (void)zip.Read("x/manifest.json", 100);
        FAIL() << "accepted";
    }
    catch (ZipError const& e)
    {
        EXPECT_NE(std::string(e.what()).find("no entry \"x/manifest.json\""), std::string::npos)
            << e.what();
    }
}

// Every truncation and many single-byte corruptions of a good archive: each either reads or
// fails with the reader's own error type and a message that names the fault, and the bundle
// listing passes that very fault on in its own message (run under ASan this also shows that
// nothing reads out of bounds).
TEST(ZipArchiveTest, DamagedInputsFailCleanly)
{
    ZipLayout layout = SampleLayout();
    // Three bytes in place of 1004 keep the work down, as every byte position is tried with three
    // values and every length twice.
    layout.prefix = "ELF";
    Bytes const good = Build(layout);
    // Open and ReadBundlesFromMemory are called without a name below, and this is what their
    // messages must then show.
    std::string const name = "<memory>";
    // The reader's faults name the part of the archive that is wrong: the end record, a central
    // directory record, or an entry by its name.
    auto namesAPart = [](std::string const& fault)
    {
        // These kinds of fault have to begin with the part they name. The faults of the end record
        // instead give its offset later in the text, which the final search covers.
        for (char const* part : {"no end-of-central-directory record", "central directory entry ",
                                 "entry \"", "the central directory has "})
        {
            if (fault.rfind(part, 0) == 0)
            {
                return true;
            }
        }
        return fault.find(" (end record at offset ") != std::string::npos;
    };
    // A ZipError, exactly, whose message is the archive's name and the fault: the fault, or
    // nothing when the error is something else.
    auto zipFault = [&name](std::exception const& e, std::string const& label) -> std::string
    {
        // dynamic_cast also accepts a derived class, so the typeid comparison is what makes the
        // type exact.
        auto const* zip = dynamic_cast<ZipError const*>(&e);
        if (zip == nullptr || typeid(e) != typeid(ZipError))
        {
            ADD_FAILURE() << label << ": " << typeid(e).name()
                          << " instead of ZipError: " << e.what();
            return {};
        }
        EXPECT_EQ(std::string(e.what()), "Invalid zip archive " + name + ": " + zip->Fault())
            << label;
        return zip->Fault();
    };
    std::string const install = "Failed to install bundle library at " + name + ": ";
    // The listing's message for an archive that opened: no directory at all, or a bundle's
    // manifest, named, with the reader's fault in reading it or the parser's message after it.
    // what() is a C string, so a directory name with a NUL byte in it cuts the message there,
    // as the library's own messages are cut.
    auto listingNamesTheFault = [&](std::string const& what, ZipArchive const& zip,
                                    std::map<std::string, std::string> const& readFaults)
    {
        // Taken from the opened archive, since damage may have changed, added or removed folder
        // names; the expected message follows the damaged names and not the sample's.
        auto const directories = cppmicroservices::archive::TopLevelDirectories(zip);
        if (directories.empty())
        {
            return what == "Invalid zip archive layout for bundle at " + name;
        }
        for (auto const& directory : directories)
        {
            std::string const unreadable = install + "Could not read manifest.json for bundle ";
            std::string const unparsable = install + "Parsing of manifest.json for bundle ";
            std::size_t const nul = directory.find('\0');
            if (nul != std::string::npos)
            {
                // The text after the NUL, with the archive's name and the fault, is lost from
                // what(), so the shortened message can only be compared up to the folder name.
                if (what == unreadable + directory.substr(0, nul) ||
                    what == unparsable + directory.substr(0, nul))
                {
                    return true;
                }
                continue;
            }
            auto const fault = readFaults.find(directory + "/manifest.json");
            // A fault that tryAll met while reading the same entry directly has to come back word
            // for word in the listing's message.
            if (fault != readFaults.end() &&
                what == unreadable + directory + " at " + name + ": " + fault->second)
            {
                return true;
            }
            std::string const parserSays = unparsable + directory + " at " + name + " failed: ";
            // The parser's own text is not fixed here, but there must be some after the prefix.
            if (what.rfind(parserSays, 0) == 0 && what.size() > parserSays.size())
            {
                return true;
            }
        }
        return false;
    };
    // Runs one input along two ways and compares them: first the archive is opened and each entry
    // read, keeping the faults, then the bundle listing reads the same bytes afresh. An input
    // accepted by both passes without a check, as much damage leaves a readable archive.
    auto tryAll = [&](Bytes const& input, std::string const& label)
    {
        // Stays empty when opening fails, which later decides which message the listing has to
        // give.
        std::optional<ZipArchive> zip;
        std::string openFault;
        try
        {
            zip.emplace(ZipArchive::Open(input.data(), input.size()));
        }
        catch (std::exception const& e)
        {
            openFault = zipFault(e, label);
            EXPECT_TRUE(namesAPart(openFault)) << label << ": " << openFault;
        }
        // Of entries that share a name, the listing reads the first.
        std::map<std::string, std::string> readFaults;
        if (zip)
        {
            for (auto const& entry : zip->Entries())
            {
                try
                {
                    (void)zip->Read(entry, 1 << 20);
                }
                catch (std::exception const& e)
                {
                    // A read fault names the entry read.
                    std::string const fault = zipFault(e, label);
                    EXPECT_EQ(fault.rfind("entry \"", 0), 0u) << label << ": " << fault;
                    // emplace keeps the fault already stored under a name, so a later entry of
                    // that name does not replace it.
                    readFaults.emplace(entry.name, fault);
                }
            }
        }
        try
        {
            (void)cppmicroservices::archive::ReadBundlesFromMemory(input.data(), input.size());
        }
        catch (std::exception const& e)
        {
            std::string const what = e.what();
            // The listing wraps the reader's errors, so exactly std::runtime_error is expected and
            // not a ZipError let through.
            EXPECT_EQ(typeid(e), typeid(std::runtime_error)) << label << ": " << what;
            if (zip)
            {
                EXPECT_TRUE(listingNamesTheFault(what, *zip, readFaults)) << label << ": " << what;
            }
            else
            {
                EXPECT_EQ(what,
                          "Could not init zip archive for bundle at " + name + ": " + openFault)
                    << label;
            }
        }
    };
    // Runs up to and including the full size, so both the empty input and the whole archive are
    // tried from each side. Cutting one to three bytes from the front removes only prefix and
    // leaves the archive whole.
    for (std::size_t cut = 0; cut <= good.size(); ++cut)
    {
        tryAll(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)),
               "the first " + std::to_string(cut) + " bytes");
        tryAll(Bytes(good.begin() + static_cast<std::ptrdiff_t>(cut), good.end()),
               "all but the first " + std::to_string(cut) + " bytes");
    }
    for (std::size_t at = 0; at < good.size(); ++at)
    {
        // Where the byte already has the value, the input is the good archive again, which tryAll
        // accepts too.
        for (std::uint8_t value : {std::uint8_t(0x00), std::uint8_t(0xff), std::uint8_t(0x7f)})
        {
            Bytes damaged = good;
            damaged[at] = value;
            tryAll(damaged, "byte " + std::to_string(at) + " set to " + std::to_string(value));
        }
    }
}

// ---- bundles ---------------------------------------------------------------------------------

using cppmicroservices::archive::ReadBundlesFromMemory;

TEST(BundleArchiveTest, ListsBundlesWithTheirManifests)
{
    ZipLayout layout = SampleLayout();
    EntryLayout second = Entry("other/manifest.json", R"({"bundle.symbolic_name": "other"})");
    EntryLayout resource = Entry("other/res/a.txt", "text");
    // The resource goes in before the manifest of the same folder, so "other" is first seen
    // through an entry that is no manifest and must still be listed once, with its manifest found.
    layout.entries.push_back(resource);
    layout.entries.push_back(second);
    Bytes const file = Build(layout);
    auto const bundles = ReadBundlesFromMemory(file.data(), file.size(), "/lib/module.so");
    ASSERT_EQ(bundles.size(), 2u);
    EXPECT_EQ(bundles[0].directory, "com_tarvex_nexarcfvela");
    EXPECT_EQ(bundles[0].manifest.GetType(), AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS);
    EXPECT_EQ(any_cast<std::string>(bundles[0].manifest.at("bundle.symbolic_name")),
              "com_tarvex_nexarcfvela");
    EXPECT_EQ(any_cast<bool>(bundles[0].manifest.at("bundle.activator")), false);
    // The compound key goes into the "scr" map, takes element 0 of its list and then that
    // element's "name".
    EXPECT_EQ(any_cast<std::string>(bundles[0].manifest.AtCompoundKey("scr.components.0.name")),
              "c");
    EXPECT_EQ(bundles[1].directory, "other");
    // The manifest spells this key in small letters; finding it in capitals shows that the map
    // ignores case.
    EXPECT_EQ(any_cast<std::string>(bundles[1].manifest.at("BUNDLE.SYMBOLIC_NAME")), "other");
}

// What bundle-pack verify warns about: the real library installs it, and so does the framework,
// reading it the same way. A local name that is not the central one stays refused.
TEST(BundleArchiveTest, ReadsWhatVerifyOnlyWarnsAbout)
{
    struct Case
    {
        char const* what;
        std::function<void(ZipLayout&)> change;
        std::vector<std::string> directories;
        std::string symbolicName; // of the first bundle, as its manifest says
    };
    std::string const name = "com_tarvex_nexarcfvela";
    // The folder name is taken from the entries and the symbolic name from the manifest, and the
    // first case shows that they need not agree. Of two keys that differ only in case, the first
    // one's value is kept. The earlier archive has an end record of its own, so the search must
    // settle on the last one in the file. In the last case the central record's method and sizes
    // have to be used, since the local ones are wrong or zero.
    Case const cases[] = {
        {"manifest naming another bundle",
         [](ZipLayout& s) { s.entries[0].content = R"({"bundle.symbolic_name": "other"})"; },
         {name},
         "other"},
        {"a second bundle folder",
         [](ZipLayout& s)
         { s.entries.push_back(Entry("other/manifest.json", R"({"bundle.symbolic_name": "o"})")); },
         {name, "other"},
         name},
        {"bundle.symbolic_name twice, in two letter cases",
         [](ZipLayout& s) {
             s.entries[0].content =
                 R"({"bundle.symbolic_name": "first", "Bundle.Symbolic_Name": "last"})";
         },
         {name},
         "first"},
        {"bytes and an earlier archive before the archive",
         [](ZipLayout& s)
         {
             Bytes const earlier = Build(SampleLayout());
             s.prefix += std::string(100, '\0') + std::string(earlier.begin(), earlier.end());
         },
         {name},
         name},
        {"local header with another method and no sizes",
         [](ZipLayout& s)
         {
             s.entries[0].localMethod = 0;
             s.entries[0].dataDescriptor = true;
         },
         {name},
         name},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        ZipLayout layout = SampleLayout();
        c.change(layout);
        Bytes const file = Build(layout);
        auto const bundles = ReadBundlesFromMemory(file.data(), file.size(), "m.so");
        std::vector<std::string> directories;
        for (auto const& bundle : bundles)
        {
            directories.push_back(bundle.directory);
        }
        EXPECT_EQ(directories, c.directories);
        // The next check reads bundles[0], so an empty list has to end the test here.
        ASSERT_FALSE(bundles.empty());
        EXPECT_EQ(any_cast<std::string>(bundles[0].manifest.at("bundle.symbolic_name")),
                  c.symbolicName);
    }

    ZipLayout renamed = SampleLayout();
    // Only the first letter's case differs and the length is the same, so this passes only if the
    // names are compared exactly.
    renamed.entries[0].localName = "Com_tarvex_nexarcfvela/manifest.json";
    Bytes const file = Build(renamed);
    try
    {
        ReadBundlesFromMemory(file.data(), file.size(), "m.so");
        ADD_FAILURE() << "a local name unlike the central one was accepted";
    }
    catch (std::runtime_error const& e)
    {
        EXPECT_NE(std::string(e.what()).find("in its local header"), std::string::npos) << e.what();
    }
}

// Listed by name, each once, as the library installs them; of two entries of one name the
// first counts.
TEST(BundleArchiveTest, DirectoriesComeInTheOrderOfTheirNamesEachOnce)
{
    // The JSON is put together from two raw strings around the name, which has to be free of
    // quotes and backslashes.
    auto const manifest = [](std::string const& name)
    { return Entry(name + "/manifest.json", R"({"bundle.symbolic_name": ")" + name + R"("})"); };
    ZipLayout layout;
    // "zeta" comes first and again last with another manifest, and "alpha" appears in three
    // entries. "/rooted" has nothing before its slash and "flat.txt" has no slash, so neither
    // yields a folder. The expected order compares bytes, which puts the capital of "Beta" before
    // "alpha".
    layout.entries = {manifest("zeta"),       Entry("alpha/res.txt", "x"),
                      manifest("alpha"),      manifest("Beta"),
                      Entry("alpha/", ""),    Entry("/rooted", "x"),
                      Entry("flat.txt", "x"), Entry("zeta/manifest.json", R"({"later": 1})")};
    Bytes const file = Build(layout);
    auto const zip = ZipArchive::Open(file.data(), file.size());
    EXPECT_EQ(cppmicroservices::archive::TopLevelDirectories(zip),
              (std::vector<std::string>{"Beta", "alpha", "zeta"}));
    ASSERT_NE(zip.Find("zeta/manifest.json"), nullptr);
    // Comparing addresses shows that it is the first of the two "zeta" manifests, which equal
    // names alone could not.
    EXPECT_EQ(zip.Find("zeta/manifest.json"), &zip.Entries().front());
    EXPECT_EQ(zip.Find("zeta/missing"), nullptr);

    auto const bundles = ReadBundlesFromMemory(file.data(), file.size(), "m.so");
    ASSERT_EQ(bundles.size(), 3u);
    EXPECT_EQ(bundles[2].directory, "zeta");
    EXPECT_EQ(any_cast<std::string>(bundles[2].manifest.at("bundle.symbolic_name")), "zeta");
    // The key stands only in the second "zeta" manifest, so its absence shows that the two were
    // not merged.
    EXPECT_EQ(bundles[2].manifest.count("later"), 0u);
}

TEST(BundleArchiveTest, ThousandsOfFoldersAreListedEachOnce)
{
    ZipLayout layout;
    // Each folder is written twice, which makes 40000 entries and stays within the 65535 that the
    // 16-bit count can hold.
    int const folders = 20000;
    // Counts down from 19999 to 0, so the entries come in the reverse of the order expected from
    // the listing.
    for (int i = folders; i-- > 0;)
    {
        // Adding 100000 gives all numbers six digits, so sorting the names as text also sorts them
        // by number: "f100000" up to "f119999".
        EntryLayout folder = Entry("f" + std::to_string(100000 + i) + "/", "");
        folder.method = 0;
        layout.entries.push_back(folder);
        layout.entries.push_back(folder);
    }
    Bytes const file = Build(layout);
    auto const zip = ZipArchive::Open(file.data(), file.size());
    auto const directories = cppmicroservices::archive::TopLevelDirectories(zip);
    ASSERT_EQ(directories.size(), static_cast<std::size_t>(folders));
    EXPECT_EQ(directories.front(), "f100000");
    EXPECT_EQ(directories.back(), "f" + std::to_string(100000 + folders - 1));
    EXPECT_TRUE(std::is_sorted(directories.begin(), directories.end()));
    EXPECT_NE(zip.Find("f100007/"), nullptr);
}

// A folder with no manifest.json is still listed as a bundle and is not an error, unlike one whose
// manifest is there but can't be read.
TEST(BundleArchiveTest, DirectoryWithoutManifestGetsAnEmptyOne)
{
    ZipLayout layout;
    EntryLayout directory = Entry("lonely/", "");
    directory.method = 0;
    layout.entries = {directory};
    Bytes const file = Build(layout);
    auto const bundles = ReadBundlesFromMemory(file.data(), file.size(), "m.so");
    ASSERT_EQ(bundles.size(), 1u);
    EXPECT_EQ(bundles[0].directory, "lonely");
    EXPECT_TRUE(bundles[0].manifest.empty());
}

TEST(BundleArchiveTest, FailuresCarryTheInstallMessages)
{
    // The inner lambda copies the text, because the parameter is gone by the time the case's
    // change is called.
    auto withManifest = [](std::string text)
    { return [text](ZipLayout& s) { s.entries[0].content = text; }; };
    // Dropping the second entry matters in the layout case, as its name would still supply a
    // folder. The oversized manifest is 7 + 1048576 + 2 bytes, 9 over the limit, so its size and
    // not its JSON is refused. The CRC case gives only the end of its message, which works because
    // the text is searched for anywhere.
    FaultCase const cases[] = {
        {"not an archive", [](ZipLayout& s) { s.trailing = std::string(70000, 'g'); },
         "Could not init zip archive for bundle at /m/lib.so: no end-of-central-directory"},
        {"no directory in any name",
         [](ZipLayout& s)
         {
             s.entries.resize(1);
             s.entries[0].name = "manifest.json";
         },
         "Invalid zip archive layout for bundle at /m/lib.so"},
        {"manifest not JSON", withManifest("{not json"),
         "Failed to install bundle library at /m/lib.so: Parsing of manifest.json for bundle "
         "com_tarvex_nexarcfvela at /m/lib.so failed: "},
        {"manifest root not an object", withManifest("[1, 2]"),
         "Failed to install bundle library at /m/lib.so: Parsing of manifest.json for bundle "
         "com_tarvex_nexarcfvela at /m/lib.so failed: The Json root element must be an object."},
        {"manifest over 1 MiB", withManifest("{\"a\": \"" + std::string(1 << 20, 'a') + "\"}"),
         "Failed to install bundle library at /m/lib.so: Could not read manifest.json for bundle "
         "com_tarvex_nexarcfvela at /m/lib.so: entry \"com_tarvex_nexarcfvela/manifest.json\" "
         "declares"},
        {"manifest CRC", [](ZipLayout& s) { s.entries[0].crc = 7; }, "fails its CRC-32 check"},
    };
    for (auto const& c : cases)
    {
        ZipLayout layout = SampleLayout();
        c.change(layout);
        Bytes const file = Build(layout);
        try
        {
            (void)ReadBundlesFromMemory(file.data(), file.size(), "/m/lib.so");
            ADD_FAILURE() << c.name << ": accepted";
        }
        catch (std::runtime_error const& e)
        {
            std::string const what = e.what();
            EXPECT_NE(what.find(c.inMessage), std::string::npos) << c.name << ": " << what;
        }
    }
}

// ---- files -----------------------------------------------------------------------------------

class BundleFileTest : public ::testing::Test
{
protected:
    // mkdtemp replaces the X's in the string itself and creates a folder of its own for each test,
    // so tests run side by side don't share files. dir is set only after that has succeeded.
    void SetUp() override
    {
        std::string pattern = ::testing::TempDir() + "fwa_archive_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }

    void TearDown() override
    {
        // rmdir removes only an empty folder, so the files have to go first. A file made in dir
        // without Write would be unknown here and keep the folder in place.
        for (auto const& f : files)
        {
            std::remove(f.c_str());
        }
        rmdir(dir.c_str());
    }

    // Puts the bytes in the test's folder and returns the full path. The stream closes when the
    // function returns, so the data is on file before a caller opens it.
    std::string Write(std::string const& name, Bytes const& bytes)
    {
        std::string const path = dir + "/" + name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<char const*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        files.push_back(path);
        return path;
    }

    std::string dir;
    std::vector<std::string> files;
};

TEST_F(BundleFileTest, InstallsFromAModuleFile)
{
    std::string const path = Write("libmodule.so", Build(SampleLayout()));
    auto const bundles = cppmicroservices::ReadBundleArchive(path);
    ASSERT_EQ(bundles.size(), 1u);
    EXPECT_EQ(bundles[0].directory, "com_tarvex_nexarcfvela");
    EXPECT_EQ(any_cast<std::string>(bundles[0].manifest.at("bundle.version")), "1.0.0");
    // Opening by path has to find the same start as opening from memory did, after the 1004 bytes
    // of prefix.
    EXPECT_EQ(ZipArchive::Open(path).ArchiveStart(), 1004u);
}

TEST_F(BundleFileTest, LocationFaults)
{
    ZipLayout garbage = SampleLayout();
    // 65 * 1024 = 66560 zeros push the end record out of reach of the search, so the file exists
    // and is regular but has no archive to be found.
    garbage.trailing = std::string(65 * 1024, '\0');
    std::string const tooMuchTrailing = Write("trailing.so", Build(garbage));
    std::string const missing = dir + "/missing.so";

    struct Case
    {
        std::string location;
        std::string message;
    };
    // Only the start of each message is compared. The folder itself serves as a location that
    // exists and is not a file.
    Case const cases[] = {
        {missing, missing + " does not exist"},
        {dir, dir + " is not a regular file"},
        {tooMuchTrailing, "Could not init zip archive for bundle at " + tooMuchTrailing},
    };
    for (auto const& c : cases)
    {
        try
        {
            (void)cppmicroservices::ReadBundleArchive(c.location);
            ADD_FAILURE() << c.location << ": accepted";
        }
        catch (std::runtime_error const& e)
        {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
    // Neither this name nor the one below is well-formed UTF-8. They are refused with
    // std::invalid_argument, a logic_error that the runtime_error handler above would not catch,
    // so they stand outside the table.
    EXPECT_THROW(cppmicroservices::ReadBundleArchive(dir + "/\xff\xfe.so"), std::invalid_argument);
    EXPECT_THROW(cppmicroservices::CheckBundleLocation("\xc0\xaf"), std::invalid_argument);
    // The reader used directly reports an absent file with its own error type, where
    // ReadBundleArchive gives the "does not exist" message.
    EXPECT_THROW(ZipArchive::Open(missing), ZipError);
}

} // namespace
