#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bundlepack
{

// One entry of a symbol table (.dynsym or .symtab).
struct ElfSymbol
{
    std::string name;
    std::uint8_t binding = 0;    // STB_LOCAL 0, STB_GLOBAL 1, STB_WEAK 2, STB_GNU_UNIQUE 10
    std::uint8_t type = 0;       // STT_NOTYPE 0, STT_OBJECT 1, STT_FUNC 2, ... STT_GNU_IFUNC 10
    std::uint8_t visibility = 0; // STV_DEFAULT 0, STV_INTERNAL 1, STV_HIDDEN 2, STV_PROTECTED 3
    std::uint16_t sectionIndex = 0;
    std::uint64_t value = 0;       // the address, relative to the load base in a shared object
    std::uint64_t entryOffset = 0; // file offset of the symbol's entry, for tools that patch it

    // Defined in this file, as opposed to imported from another library.
    bool defined() const { return sectionIndex != 0; }
};

// What a loader checks first: the ELF class, the byte order and the machine.
struct ElfKind
{
    std::uint8_t elfClass = 0;  // ELFCLASS32 1, ELFCLASS64 2
    std::uint8_t byteOrder = 0; // ELFDATA2LSB 1, ELFDATA2MSB 2
    std::uint16_t machine = 0;  // EM_386 3, EM_X86_64 62, EM_AARCH64 183, ...

    bool operator==(const ElfKind& other) const
    {
        return elfClass == other.elfClass && byteOrder == other.byteOrder &&
               machine == other.machine;
    }
    bool operator!=(const ElfKind& other) const { return !(*this == other); }
};

// "64-bit little-endian x86-64" and the like.
std::string describeKind(const ElfKind& kind);

// The kind from an ELF file's identification and header; nullopt when `file` does not begin
// with an ELF header. Nothing else of the file is read, so a module whose rest a parser for its
// kind would misread still shows what it was built for.
std::optional<ElfKind> readElfKind(std::string_view file);

// The kind of the running program (read from /proc/self/exe): what this machine's loader takes.
// nullopt when it cannot be read.
std::optional<ElfKind> runningElfKind();

struct ElfImage
{
    std::uint16_t fileType = 0; // ET_DYN is 3
    // One past the last byte that the ELF headers account for: whatever follows was appended.
    std::uint64_t imageEnd = 0;
    bool hasElfSymbols = false;
    std::vector<ElfSymbol> dynamicSymbols; // without the null entry at index 0
    // The full symbol table, local symbols included, unless the file was stripped.
    std::vector<ElfSymbol> staticSymbols;
};

constexpr std::uint16_t kElfTypeShared = 3;
constexpr std::uint8_t kSymbolBindingGlobal = 1;
constexpr std::uint8_t kSymbolBindingWeak = 2;
constexpr std::uint8_t kSymbolTypeObject = 1;
constexpr std::uint8_t kSymbolTypeFunction = 2;
constexpr std::uint8_t kSymbolTypeSection = 3;
constexpr std::uint8_t kSymbolTypeFile = 4;
constexpr std::uint8_t kSymbolTypeIndirectFunction = 10;

// Reads the ELF header, the section and program headers and the dynamic symbol table of a file
// image (32 or 64 bits, either byte order). Throws Error naming `what` and the fault.
ElfImage readElf(std::string_view file, const std::string& what);

std::string describeBinding(std::uint8_t binding);
std::string describeType(std::uint8_t type);

} // namespace bundlepack
