#include "archive/LinkedArchive.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace cppmicroservices::archive
{

namespace
{

constexpr std::uint8_t Class32 = 1;
constexpr std::uint8_t Class64 = 2;
constexpr std::uint8_t LittleEndian = 1;
constexpr std::uint8_t BigEndian = 2;
constexpr std::uint32_t SectionTypeNoBits = 8;
// e_shstrndx value meaning "the index is in section 0's sh_link".
constexpr std::uint64_t ExtendedIndex = 0xffff;
// Section headers are read in blocks of at most this many bytes (one header when larger), so
// that a hostile count or entry size costs no large buffer.
constexpr std::uint64_t HeaderBlockSize = 64 * 1024;

// Where the fields this reader needs lie, in one ELF class.
struct Layout
{
    std::size_t fileHeaderSize;
    std::size_t shoff, shoffSize; // e_shoff and its width
    std::size_t shentsize, shnum, shstrndx;
    std::size_t sectionHeaderSize; // the smallest e_shentsize that holds the fields below
    std::size_t name, type, link, offset, size, wordSize;
};

constexpr Layout Elf32{52, 0x20, 4, 0x2e, 0x30, 0x32, 40, 0x00, 0x04, 0x18, 0x10, 0x14, 4};
constexpr Layout Elf64{64, 0x28, 8, 0x3a, 0x3c, 0x3e, 64, 0x00, 0x04, 0x28, 0x18, 0x20, 8};

bool Inside(std::uint64_t offset, std::uint64_t size, std::uint64_t total)
{
    return offset <= total && size <= total - offset;
}

// The bytes of a range of another source, checked like any source.
class SectionSource final : public ByteSource
{
public:
    SectionSource(std::shared_ptr<ByteSource const> file, std::uint64_t offset, std::uint64_t size)
        : file(std::move(file)), offset(offset), size(size), name(this->file->Name())
    {
    }

    std::uint64_t Size() const override { return size; }
    void Read(std::uint64_t at, void* out, std::size_t count) const override
    {
        CheckRange(at, count);
        file->Read(offset + at, out, count);
    }
    std::string const& Name() const override { return name; }

private:
    std::shared_ptr<ByteSource const> file;
    std::uint64_t offset;
    std::uint64_t size;
    std::string name;
};

class ElfReader
{
public:
    ElfReader(ByteSource const& file, Layout const& layout, bool little)
        : file(file), layout(layout), little(little)
    {
    }

    // The section's offset and size, when it is there and inside the file.
    std::optional<std::pair<std::uint64_t, std::uint64_t>>
    FindSection(std::uint8_t const* fileHeader) const
    {
        std::uint64_t const total = file.Size();
        std::uint64_t const tableOffset = Get(fileHeader + layout.shoff, layout.shoffSize);
        std::uint64_t const entrySize = Get(fileHeader + layout.shentsize, 2);
        std::uint64_t count = Get(fileHeader + layout.shnum, 2);
        std::uint64_t namesIndex = Get(fileHeader + layout.shstrndx, 2);
        if (tableOffset == 0 || entrySize < layout.sectionHeaderSize ||
            !Inside(tableOffset, entrySize, total))
        {
            return std::nullopt;
        }
        // Section 0 holds the count and the names' index when they do not fit the file header.
        std::vector<std::uint8_t> const first = ReadAt(tableOffset, layout.sectionHeaderSize);
        if (count == 0)
        {
            count = Get(first.data() + layout.size, layout.wordSize);
        }
        if (namesIndex == ExtendedIndex)
        {
            namesIndex = Get(first.data() + layout.link, 4);
        }
        if (count > (total - tableOffset) / entrySize || namesIndex >= count)
        {
            return std::nullopt;
        }
        std::vector<std::uint8_t> const names =
            ReadAt(tableOffset + namesIndex * entrySize, layout.sectionHeaderSize);
        std::uint64_t const namesOffset = Get(names.data() + layout.offset, layout.wordSize);
        std::uint64_t const namesSize = Get(names.data() + layout.size, layout.wordSize);
        if (!Inside(namesOffset, namesSize, total))
        {
            return std::nullopt;
        }

        std::uint64_t const perBlock = std::max<std::uint64_t>(1, HeaderBlockSize / entrySize);
        for (std::uint64_t index = 0; index < count; index += perBlock)
        {
            auto const n = static_cast<std::size_t>(std::min(perBlock, count - index));
            std::vector<std::uint8_t> const block =
                ReadAt(tableOffset + index * entrySize, static_cast<std::size_t>(n * entrySize));
            for (std::size_t k = 0; k < n; ++k)
            {
                std::uint8_t const* header = block.data() + k * entrySize;
                std::uint64_t const nameOffset = Get(header + layout.name, 4);
                if (nameOffset > namesSize ||
                    namesSize - nameOffset < sizeof(LinkedResourcesSectionName) ||
                    ReadAt(namesOffset + nameOffset, sizeof(LinkedResourcesSectionName)) !=
                        std::vector<std::uint8_t>(std::begin(LinkedResourcesSectionName),
                                                  std::end(LinkedResourcesSectionName)))
                {
                    continue;
                }
                std::uint64_t const offset = Get(header + layout.offset, layout.wordSize);
                std::uint64_t const size = Get(header + layout.size, layout.wordSize);
                if (Get(header + layout.type, 4) == SectionTypeNoBits || size == 0 ||
                    !Inside(offset, size, total))
                {
                    return std::nullopt;
                }
                return std::make_pair(offset, size);
            }
        }
        return std::nullopt;
    }

private:
    std::uint64_t Get(std::uint8_t const* p, std::size_t width) const
    {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i)
        {
            value = (value << 8) | p[little ? width - 1 - i : i];
        }
        return value;
    }

    // Every caller has checked the range against the file's size (the source checks it again).
    std::vector<std::uint8_t> ReadAt(std::uint64_t offset, std::size_t count) const
    {
        std::vector<std::uint8_t> bytes(count);
        file.Read(offset, bytes.data(), count);
        return bytes;
    }

    ByteSource const& file;
    Layout const& layout;
    bool little;
};

} // namespace

std::shared_ptr<ByteSource const>
LinkedResourcesSection(std::shared_ptr<ByteSource const> const& file)
{
    try
    {
        if (file->Size() < Elf32.fileHeaderSize)
        {
            return nullptr;
        }
        std::array<std::uint8_t, Elf64.fileHeaderSize> header{};
        file->Read(0, header.data(), std::min<std::uint64_t>(header.size(), file->Size()));
        std::uint8_t const elfClass = header[4];
        std::uint8_t const order = header[5];
        if (std::memcmp(header.data(),
                        "\x7f"
                        "ELF",
                        4) != 0 ||
            (elfClass != Class32 && elfClass != Class64) ||
            (order != LittleEndian && order != BigEndian) ||
            (elfClass == Class64 && file->Size() < Elf64.fileHeaderSize))
        {
            return nullptr;
        }
        ElfReader const reader(*file, elfClass == Class64 ? Elf64 : Elf32, order == LittleEndian);
        auto const section = reader.FindSection(header.data());
        if (!section)
        {
            return nullptr;
        }
        return std::make_shared<SectionSource>(file, section->first, section->second);
    }
    catch (std::runtime_error const&)
    {
        // A read the file refused (it shrank, or an I/O fault): no section to be had from it.
        return nullptr;
    }
}

ZipArchive OpenLinkedOrAppended(std::shared_ptr<ByteSource const> file)
{
    // The section's fault, told in place of the end's when the file has neither archive.
    std::optional<std::string> sectionFault;
    std::string const name = file->Name();
    if (auto section = LinkedResourcesSection(file))
    {
        try
        {
            return ZipArchive(std::move(section));
        }
        catch (ZipError const& e)
        {
            sectionFault = std::string("its ") + LinkedResourcesSectionName +
                           " section holds no valid archive: " + e.Fault();
        }
    }
    try
    {
        return ZipArchive(std::move(file));
    }
    catch (ZipError const&)
    {
        if (sectionFault)
        {
            throw ZipError(name, *sectionFault);
        }
        throw;
    }
}

} // namespace cppmicroservices::archive
