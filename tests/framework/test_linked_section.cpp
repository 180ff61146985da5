// The reader of a module's .us_resources section on ELF files built here: found in either class
// and byte order, and nothing found (never a read outside the file) for every header that lies.
#include "archive/LinkedArchive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using namespace cppmicroservices::archive;

using Bytes = std::vector<std::uint8_t>;

// These 19 bytes are no zip archive: the header cases only compare them, but the last test depends
// on their being rejected.
std::string const sectionBytes = "the section's bytes";

// An ELF file: its header, the section names, the section's bytes, then three section headers
// (none, the names, .us_resources). The offsets of the fields it is built from are kept, so that
// a case can spoil one.
struct Elf
{
    // Both flags must be set before a field is written, since they decide its place, its width and
    // its byte order.
    bool is64 = true;
    bool little = true;
    Bytes bytes;

    std::size_t HeaderSize() const { return is64 ? 64 : 52; }
    std::size_t EntrySize() const { return is64 ? 64 : 40; }
    // Width of the fields that hold an offset or a size; a section's name, type and link take 4
    // bytes in both classes.
    std::size_t Word() const { return is64 ? 8 : 4; }
    // Counted back from the end, so it is right only while the three entries are the last bytes of
    // the file. A case that resizes the file must not use a field of the table afterwards.
    std::size_t TableOffset() const { return bytes.size() - 3 * EntrySize(); }
    std::size_t SectionHeader(std::size_t index) const
    {
        return TableOffset() + index * EntrySize();
    }
    // Fields of the file header.
    std::size_t Shoff() const { return is64 ? 0x28 : 0x20; }
    // Three two-byte fields stand in a row from here: the entry size, the entry count and the
    // index of the names.
    std::size_t Shentsize() const { return is64 ? 0x3a : 0x2e; }
    std::size_t Shnum() const { return Shentsize() + 2; }
    std::size_t Shstrndx() const { return Shentsize() + 4; }
    // Fields of a section header.
    std::size_t NameField(std::size_t index) const { return SectionHeader(index); }
    std::size_t TypeField(std::size_t index) const { return SectionHeader(index) + 4; }
    std::size_t LinkField(std::size_t index) const
    {
        return SectionHeader(index) + (is64 ? 0x28 : 0x18);
    }
    std::size_t OffsetField(std::size_t index) const
    {
        return SectionHeader(index) + (is64 ? 0x18 : 0x10);
    }
    std::size_t SizeField(std::size_t index) const
    {
        return SectionHeader(index) + (is64 ? 0x20 : 0x14);
    }

    // Writes the low bytes of the value in the file's byte order: 3 in two bytes is 03 00 in a
    // little-endian file and 00 03 in a big-endian one. Bytes beyond the width are dropped. The
    // place is not checked, so at + width must stay within the file.
    void Put(std::size_t at, std::size_t width, std::uint64_t value)
    {
        for (std::size_t i = 0; i < width; ++i)
        {
            bytes[at + (little ? i : width - 1 - i)] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    }
};

// Appends the parts in file order, noting where each begins, and fills in the headers last,
// because the table's place is known only at full length. A 64-bit file has 64 + 25 + 19 = 108
// bytes before its table and 300 with it.
Elf MakeElf(bool is64, bool little)
{
    Elf elf{is64, little, {}};
    // The length 11 is given because the literal starts with a NUL and would otherwise end there.
    // Sections refer to names by offset: .shstrtab begins at 1 and .us_resources at 11, and the
    // closing NUL makes 25 bytes.
    std::string const names = std::string("\0.shstrtab\0", 11) + ".us_resources" + '\0';
    elf.bytes.assign(elf.HeaderSize(), 0);
    std::size_t const namesOffset = elf.bytes.size();
    elf.bytes.insert(elf.bytes.end(), names.begin(), names.end());
    std::size_t const dataOffset = elf.bytes.size();
    elf.bytes.insert(elf.bytes.end(), sectionBytes.begin(), sectionBytes.end());
    // The zeros leave section 0 as the null entry that ELF puts first. TableOffset is right from
    // here on.
    elf.bytes.resize(elf.bytes.size() + 3 * elf.EntrySize(), 0);
    std::uint8_t const ident[] = {0x7f,
                                  'E',
                                  'L',
                                  'F',
                                  static_cast<std::uint8_t>(is64 ? 2 : 1),
                                  static_cast<std::uint8_t>(little ? 1 : 2),
                                  1};
    std::copy(std::begin(ident), std::end(ident), elf.bytes.begin());
    elf.Put(elf.Shoff(), elf.Word(), elf.TableOffset());
    elf.Put(elf.Shentsize(), 2, elf.EntrySize());
    elf.Put(elf.Shnum(), 2, 3);
    elf.Put(elf.Shstrndx(), 2, 1);
    elf.Put(elf.NameField(1), 4, 1);
    // Type 3 is a string table; the 1 given to .us_resources below marks a section whose bytes are
    // in the file.
    elf.Put(elf.TypeField(1), 4, 3);
    elf.Put(elf.OffsetField(1), elf.Word(), namesOffset);
    elf.Put(elf.SizeField(1), elf.Word(), names.size());
    elf.Put(elf.NameField(2), 4, 11);
    elf.Put(elf.TypeField(2), 4, 1);
    elf.Put(elf.OffsetField(2), elf.Word(), dataOffset);
    elf.Put(elf.SizeField(2), elf.Word(), sectionBytes.size());
    return elf;
}

// The source is given a pointer into the vector, so callers keep the vector alive and unchanged
// while they read. The last test expects the name module.so in its message.
std::shared_ptr<ByteSource const> SourceOf(Bytes const& bytes)
{
    return std::make_shared<MemorySource>(bytes.data(), bytes.size(), "module.so");
}

std::string SectionOf(Bytes const& bytes)
{
    auto const section = LinkedResourcesSection(SourceOf(bytes));
    if (!section)
    {
        return "<none>";
    }
    std::string out(static_cast<std::size_t>(section->Size()), '\0');
    section->Read(0, out.data(), out.size());
    return out;
}

struct SectionCase
{
    std::string name;
    // Runs on a valid file of each class and byte order, so beyond the identification bytes it
    // must go through the field offsets and Put.
    std::function<void(Elf&)> change;
    bool found;
};

void PrintTo(SectionCase const& c, std::ostream* os)
{
    *os << c.name;
}

class LinkedSectionTest : public ::testing::TestWithParam<SectionCase>
{
};

TEST_P(LinkedSectionTest, IsFoundOnlyWhereEveryHeaderHolds)
{
    for (bool is64 : {true, false})
    {
        for (bool little : {true, false})
        {
            // Built anew for each of the four kinds, so that one change does not carry over to the
            // next.
            Elf elf = MakeElf(is64, little);
            GetParam().change(elf);
            EXPECT_EQ(SectionOf(elf.bytes), GetParam().found ? sectionBytes : "<none>")
                << (is64 ? "64-bit" : "32-bit") << (little ? " little" : " big") << "-endian";
        }
    }
}

// In a 32-bit file Put keeps the low four bytes, 0xffffffff, so this is the largest offset or size
// in either class.
std::uint64_t const huge = ~std::uint64_t{0};

// Several cases miss by the least amount: an entry size one too small, a fourth entry when the
// table ends the file, index 3 where 0 to 2 exist. 40 bytes are short of both header sizes. Names
// cut to 24 of 25 bytes lose only the closing NUL, name offset 1 makes the section another
// .shstrtab, and type 8 is a section that takes no room in the file.
INSTANTIATE_TEST_SUITE_P(
    Headers, LinkedSectionTest,
    ::testing::Values(
        SectionCase{"as built", [](Elf&) {}, true},
        SectionCase{"the count in section 0",
                    [](Elf& e)
                    {
                        // ELF's form for a count too large for its two-byte field: zero there, and
                        // the count in the size of section 0.
                        e.Put(e.Shnum(), 2, 0);
                        e.Put(e.SizeField(0), e.Word(), 3);
                    },
                    true},
        SectionCase{"the names' index in section 0",
                    [](Elf& e)
                    {
                        // Likewise 0xffff sends the reader to the link field of section 0 for the
                        // index.
                        e.Put(e.Shstrndx(), 2, 0xffff);
                        e.Put(e.LinkField(0), 4, 1);
                    },
                    true},
        SectionCase{"not ELF", [](Elf& e) { e.bytes[1] = 'X'; }, false},
        SectionCase{"an unknown class", [](Elf& e) { e.bytes[4] = 3; }, false},
        SectionCase{"cut in the file header", [](Elf& e) { e.bytes.resize(40); }, false},
        SectionCase{"no section table", [](Elf& e) { e.Put(e.Shoff(), e.Word(), 0); }, false},
        SectionCase{"the table past the end",
                    [](Elf& e) { e.Put(e.Shoff(), e.Word(), e.bytes.size()); }, false},
        SectionCase{"the table at the largest offset",
                    [](Elf& e) { e.Put(e.Shoff(), e.Word(), huge); }, false},
        SectionCase{"entries too small for a header",
                    [](Elf& e) { e.Put(e.Shentsize(), 2, e.EntrySize() - 1); }, false},
        SectionCase{"more entries than the file holds", [](Elf& e) { e.Put(e.Shnum(), 2, 4); },
                    false},
        SectionCase{"a count in section 0 beyond the file",
                    [](Elf& e)
                    {
                        // In a 64-bit file the end of such a table, 108 + (2^64 - 1) * 64, wraps
                        // to 44, which lies inside the file, so a bound checked by that sum alone
                        // would accept it.
                        e.Put(e.Shnum(), 2, 0);
                        e.Put(e.SizeField(0), e.Word(), huge);
                    },
                    false},
        SectionCase{"the names' index past the table", [](Elf& e) { e.Put(e.Shstrndx(), 2, 3); },
                    false},
        SectionCase{"the names past the end", [](Elf& e) { e.Put(e.SizeField(1), e.Word(), huge); },
                    false},
        SectionCase{"the section's name past the names",
                    [](Elf& e) { e.Put(e.NameField(2), 4, 0xffffffff); }, false},
        SectionCase{"the section's name cut by the end of the names",
                    [](Elf& e) { e.Put(e.SizeField(1), e.Word(), 24); }, false},
        SectionCase{"another name", [](Elf& e) { e.Put(e.NameField(2), 4, 1); }, false},
        SectionCase{"a section of no bytes in the file",
                    [](Elf& e) { e.Put(e.TypeField(2), 4, 8); }, false},
        SectionCase{"an empty section", [](Elf& e) { e.Put(e.SizeField(2), e.Word(), 0); }, false},
        SectionCase{"the section past the end",
                    [](Elf& e) { e.Put(e.OffsetField(2), e.Word(), e.bytes.size()); }, false},
        SectionCase{"the section wrapping around",
                    [](Elf& e)
                    {
                        // Offset plus size wraps in the field's own width: huge - 4 + 16 comes to
                        // 11, an end within the file for a section that starts far outside it.
                        e.Put(e.OffsetField(2), e.Word(), huge - 4);
                        e.Put(e.SizeField(2), e.Word(), 16);
                    },
                    false},
        SectionCase{"the section longer than the file",
                    [](Elf& e) { e.Put(e.SizeField(2), e.Word(), huge); }, false}),
    [](::testing::TestParamInfo<SectionCase> const& info)
    {
        std::string name;
        // GoogleTest wants letters, digits and underscores, so "as built" becomes as_built. Names
        // that differ only in punctuation would collide.
        for (char ch : info.param.name)
        {
            name.push_back(std::isalnum(static_cast<unsigned char>(ch)) != 0 ? ch : '_');
        }
        return name;
    });

// A section that holds no archive, in a file with nothing appended: the fault names the section.
TEST(LinkedArchiveTest, ASectionOfNoArchiveIsTheFault)
{
    // The headers are valid, so the section is found and its content is what fails. The file ends
    // with the section table, so there is no archive at its end either.
    Elf const elf = MakeElf(true, true);
    try
    {
        OpenLinkedOrAppended(SourceOf(elf.bytes));
        ADD_FAILURE() << "opened";
    }
    catch (ZipError const& e)
    {
        // Only the start is compared; the reason after the last colon is left open.
        EXPECT_THAT(e.what(), ::testing::StartsWith("Invalid zip archive module.so: its "
                                                    ".us_resources section holds no valid "
                                                    "archive: "));
    }
}

} // namespace
