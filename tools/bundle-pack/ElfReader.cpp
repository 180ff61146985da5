/*
 * Reads ELF files of either class and byte order without relying on the host's own ELF structures.
 * readElf takes class and byte order from readElfKind, puts them into a Layout that the later
 * reads go through, bounds-checks the header tables, segments and sections, and only then reads
 * the symbol tables. Along the way it works out where the image ends in the file. The describe
 * functions turn raw codes into words for messages.
 */
#include "ElfReader.h"

#include "Bytes.h"

#include <algorithm>
#include <fstream>

namespace bundlepack
{

namespace
{

// SHT_NOBITS, the type of sections such as .bss that take up memory but no bytes in the file.
constexpr std::uint32_t kSectionTypeNoBits = 8;
constexpr std::uint32_t kSectionTypeSymbols = 2;
constexpr std::uint32_t kSectionTypeElfSymbols = 11;

// Field positions of the two ELF classes.
struct Layout
{
    bool wide = false; // ELFCLASS64
    bool bigEndian = false;
    // Reads a field whose width depends on the class: 8 bytes in ELF64, 4 bytes widened to 64 bits
    // in ELF32.
    std::uint64_t word(const ByteView& view, std::uint64_t offset) const
    {
        return wide ? view.u64(offset, bigEndian) : view.u32(offset, bigEndian);
    }
    std::uint32_t u32(const ByteView& view, std::uint64_t offset) const
    {
        return view.u32(offset, bigEndian);
    }
    std::uint16_t u16(const ByteView& view, std::uint64_t offset) const
    {
        return view.u16(offset, bigEndian);
    }
};

// The section header fields used here. For a symbol table, link is the index of the section that
// holds its names.
struct Section
{
    std::uint32_t type = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint32_t link = 0;
    std::uint64_t entrySize = 0;
};

// The type follows the 4-byte name index in both classes. After it the positions part, because
// flags, address, offset and size are 8 bytes each in ELF64 and 4 in ELF32. The caller has already
// checked that the whole header lies in the file.
Section readSection(const ByteView& view, const Layout& layout, std::uint64_t at)
{
    Section section;
    section.type = layout.u32(view, at + 4);
    if (layout.wide)
    {
        section.offset = layout.word(view, at + 24);
        section.size = layout.word(view, at + 32);
        section.link = layout.u32(view, at + 40);
        section.entrySize = layout.word(view, at + 56);
    }
    else
    {
        section.offset = layout.u32(view, at + 16);
        section.size = layout.u32(view, at + 20);
        section.link = layout.u32(view, at + 24);
        section.entrySize = layout.u32(view, at + 36);
    }
    return section;
}

std::string readName(const ByteView& view, const Section& strings, std::uint32_t index,
                     const std::string& what)
{
    // The index is relative to the string table, so it is held against the table's size and not
    // the file's; slice then checks the table itself.
    if (index >= strings.size)
    {
        throw Error(what + ": symbol name index " + std::to_string(index) +
                    " lies outside the dynamic string table");
    }
    const std::string_view table = view.slice(strings.offset, strings.size);
    // The search stays within the table, so a name without its terminating zero byte is an error
    // and does not run on into the next section.
    const std::size_t end = table.find('\0', index);
    if (end == std::string_view::npos)
    {
        throw Error(what + ": unterminated symbol name in the dynamic string table");
    }
    return std::string(table.substr(index, end - index));
}

std::vector<ElfSymbol> readSymbols(const ByteView& view, const Layout& layout,
                                   const std::vector<Section>& sections, const Section& table,
                                   const std::string& what)
{
    const std::uint64_t entrySize = layout.wide ? 24 : 16;
    // Requires the exact entry size of the class, since the field positions below depend on it,
    // and a link that can index the section list.
    if (table.entrySize != entrySize || table.link >= sections.size())
    {
        throw Error(what + ": malformed symbol table");
    }
    const Section& strings = sections[table.link];
    // The loop stops before an entry that would not fit whole. A 64-bit table at 1000 with size 72
    // yields entries at 1024 and 1048; 1072 is past the last one.
    std::vector<ElfSymbol> symbols;
    // Entry 0 is the null symbol.
    for (std::uint64_t at = table.offset + entrySize; at + entrySize <= table.offset + table.size;
         at += entrySize)
    {
        ElfSymbol symbol;
        // Kept as an offset into the file, not into the table.
        symbol.entryOffset = at;
        const std::uint32_t nameIndex = layout.u32(view, at);
        // Elf64_Sym: name, info, other, shndx, value, size; Elf32_Sym: name, value, size,
        // info, other, shndx.
        const std::uint64_t infoAt = layout.wide ? at + 4 : at + 12;
        const std::uint8_t info = view.u8(infoAt);
        // One byte holds both codes, binding in the high four bits and type in the low four: 0x12
        // is binding 1, type 2.
        symbol.binding = static_cast<std::uint8_t>(info >> 4);
        symbol.type = static_cast<std::uint8_t>(info & 0x0Fu);
        // Visibility is the low two bits of the byte after info; the other bits are masked off.
        symbol.visibility = static_cast<std::uint8_t>(view.u8(infoAt + 1) & 0x03u);
        symbol.sectionIndex = layout.u16(view, infoAt + 2);
        symbol.value = layout.wide ? layout.word(view, at + 8) : layout.u32(view, at + 4);
        symbol.name = readName(view, strings, nameIndex, what);
        symbols.push_back(std::move(symbol));
    }
    return symbols;
}

} // namespace

// An unknown code is returned with its number, so a message can be built for a file with unusual
// symbols.
std::string describeBinding(std::uint8_t binding)
{
    switch (binding)
    {
    case 0:
        return "local";
    case kSymbolBindingGlobal:
        return "global";
    case kSymbolBindingWeak:
        return "weak";
    case 10:
        return "unique";
    default:
        return "binding " + std::to_string(binding);
    }
}

std::string describeType(std::uint8_t type)
{
    switch (type)
    {
    case 0:
        return "untyped";
    case kSymbolTypeObject:
        return "object";
    case kSymbolTypeFunction:
        return "function";
    case kSymbolTypeSection:
        return "section";
    case kSymbolTypeFile:
        return "file";
    case 6:
        return "TLS object";
    case kSymbolTypeIndirectFunction:
        return "indirect function";
    default:
        return "type " + std::to_string(type);
    }
}

// Joins class, byte order and machine, as in "64-bit little-endian x86-64"; unknown codes appear
// as numbers instead of failing.
std::string describeKind(const ElfKind& kind)
{
    std::string text = kind.elfClass == 1   ? "32-bit"
                       : kind.elfClass == 2 ? "64-bit"
                                            : "ELF class " + std::to_string(kind.elfClass);
    text += kind.byteOrder == 1   ? " little-endian "
            : kind.byteOrder == 2 ? " big-endian "
                                  : " byte order " + std::to_string(kind.byteOrder) + " ";
    switch (kind.machine)
    {
    case 3:
        return text + "x86";
    case 8:
        return text + "MIPS";
    case 20:
        return text + "PowerPC";
    case 21:
        return text + "PowerPC 64";
    case 22:
        return text + "S/390";
    case 40:
        return text + "ARM";
    case 62:
        return text + "x86-64";
    case 183:
        return text + "AArch64";
    case 243:
        return text + "RISC-V";
    default:
        return text + "machine " + std::to_string(kind.machine);
    }
}

// Needs just the first 20 bytes, as the machine field at 18 is the last one read. Class and byte
// order are returned unchecked, which lets describeKind name odd values; readElf does the
// rejecting.
std::optional<ElfKind> readElfKind(std::string_view file)
{
    const ByteView view(file, "ELF header");
    // The length is tested first so that slice cannot throw: a file that is too short is simply no
    // ELF file.
    if (!view.fits(0, 20) || view.slice(0, 4) != std::string_view("\x7f"
                                                                  "ELF",
                                                                  4))
    {
        return std::nullopt;
    }
    const std::uint8_t byteOrder = view.u8(5);
    return ElfKind{view.u8(4), byteOrder, view.u16(18, byteOrder == 2)};
}

std::optional<ElfKind> runningElfKind()
{
    // On Linux this link leads to the executable of the running process. Where it cannot be opened
    // or read, the result is nullopt.
    std::ifstream self("/proc/self/exe", std::ios::binary);
    char header[20] = {};
    if (!self.read(header, sizeof header))
    {
        return std::nullopt;
    }
    return readElfKind(std::string_view(header, sizeof header));
}

ElfImage readElf(std::string_view file, const std::string& what)
{
    const std::optional<ElfKind> kind = readElfKind(file);
    if (!kind)
    {
        throw Error(what + ": not an ELF file");
    }
    if ((kind->elfClass != 1 && kind->elfClass != 2) ||
        (kind->byteOrder != 1 && kind->byteOrder != 2))
    {
        throw Error(what + ": unknown ELF class " + std::to_string(kind->elfClass) +
                    " or byte order " + std::to_string(kind->byteOrder));
    }
    const ByteView view(file, what);
    Layout layout;
    layout.wide = kind->elfClass == 2;
    layout.bigEndian = kind->byteOrder == 2;

    ElfImage image;
    image.fileType = layout.u16(view, 16);
    // The entry address, offsets and flags before these fields have class-dependent widths, so
    // each position is given for ELF64 and ELF32. From `base` on, the fields are 2 bytes each in
    // both classes.
    const std::uint64_t programOffset = layout.word(view, layout.wide ? 32 : 28);
    const std::uint64_t sectionOffset = layout.word(view, layout.wide ? 40 : 32);
    const std::uint64_t base = layout.wide ? 52 : 40;
    const std::uint16_t headerSize = layout.u16(view, base);
    const std::uint16_t programEntrySize = layout.u16(view, base + 2);
    const std::uint16_t programCount = layout.u16(view, base + 4);
    const std::uint16_t sectionEntrySize = layout.u16(view, base + 6);
    const std::uint16_t sectionCount = layout.u16(view, base + 8);

    // Entries larger than the standard size are accepted, since the declared size serves as the
    // stride below. A table with no entries is exempt, as its entry size has no use.
    const std::uint64_t minimumSectionEntry = layout.wide ? 64 : 40;
    const std::uint64_t minimumProgramEntry = layout.wide ? 56 : 32;
    if (sectionCount != 0 && sectionEntrySize < minimumSectionEntry)
    {
        throw Error(what + ": section header entries of " + std::to_string(sectionEntrySize) +
                    " bytes are too small");
    }
    if (programCount != 0 && programEntrySize < minimumProgramEntry)
    {
        throw Error(what + ": program header entries of " + std::to_string(programEntrySize) +
                    " bytes are too small");
    }
    // The 16-bit counts and sizes are multiplied in 64 bits and cannot overflow. Passing this test
    // also keeps the sums below from wrapping.
    if (!view.fits(sectionOffset, std::uint64_t{sectionCount} * sectionEntrySize) ||
        !view.fits(programOffset, std::uint64_t{programCount} * programEntrySize))
    {
        throw Error(what + ": the section or program header table lies outside the file");
    }

    // The image ends at the furthest byte used by the header, either table, a segment or a
    // section, so the maximum is raised step by step in the loops below.
    image.imageEnd = std::max<std::uint64_t>(
        {headerSize, sectionOffset + std::uint64_t{sectionCount} * sectionEntrySize,
         programOffset + std::uint64_t{programCount} * programEntrySize});
    for (std::uint16_t index = 0; index < programCount; ++index)
    {
        const std::uint64_t at = programOffset + std::uint64_t{index} * programEntrySize;
        const std::uint64_t offset =
            layout.wide ? layout.word(view, at + 8) : view.u32(at + 4, layout.bigEndian);
        const std::uint64_t fileSize =
            layout.wide ? layout.word(view, at + 32) : view.u32(at + 16, layout.bigEndian);
        // Has to precede the addition: once the range is known to fit in the file, offset +
        // fileSize cannot wrap.
        if (!view.fits(offset, fileSize))
        {
            throw Error(what + ": segment " + std::to_string(index) + " lies outside the file");
        }
        image.imageEnd = std::max(image.imageEnd, offset + fileSize);
    }

    std::vector<Section> sections;
    for (std::uint16_t index = 0; index < sectionCount; ++index)
    {
        sections.push_back(
            readSection(view, layout, sectionOffset + std::uint64_t{index} * sectionEntrySize));
        const Section& section = sections.back();
        // A section without file bytes may carry any offset and size, so it is neither
        // range-checked nor counted towards the image's end.
        if (section.type != kSectionTypeNoBits)
        {
            if (!view.fits(section.offset, section.size))
            {
                throw Error(what + ": section " + std::to_string(index) + " lies outside the file");
            }
            image.imageEnd = std::max(image.imageEnd, section.offset + section.size);
        }
    }
    // Segments, sections and tables have been bounded already; this also covers the header size
    // taken from the file.
    if (image.imageEnd > view.size())
    {
        throw Error(what + ": a segment lies outside the file");
    }

    // A second pass, because a symbol table may link to a string table that comes later in the
    // section list; readSymbols needs the complete list.
    for (const Section& section : sections)
    {
        if (section.type == kSectionTypeElfSymbols)
        {
            image.hasElfSymbols = true;
            // Assigns instead of appending, so if several sections have this type, the last one
            // read remains.
            image.dynamicSymbols = readSymbols(view, layout, sections, section, what);
        }
        else if (section.type == kSectionTypeSymbols)
        {
            image.staticSymbols = readSymbols(view, layout, sections, section, what);
        }
    }
    return image;
}

} // namespace bundlepack
