#include "compendiumsetup/BundleDependencies.h"

#include <dlfcn.h>
#include <elf.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

namespace compendiumsetup
{

namespace
{

// Far more than any real table: a hostile file cannot make this read without end.
constexpr std::uint64_t kMaxTableBytes = 16u << 20;

class ElfFile
{
public:
    explicit ElfFile(const std::string& path) : m_in(path, std::ios::binary)
    {
        m_in.seekg(0, std::ios::end);
        const auto end = m_in.tellg();
        m_size = end > 0 ? static_cast<std::uint64_t>(end) : 0;
    }

    // `count` records of T at `offset`, or nothing when they do not lie within the file.
    template <class T>
    std::optional<std::vector<T>> read(std::uint64_t offset, std::uint64_t count)
    {
        if (count > kMaxTableBytes / sizeof(T) || offset > m_size ||
            count * sizeof(T) > m_size - offset)
        {
            return std::nullopt;
        }
        std::vector<T> records(static_cast<std::size_t>(count));
        m_in.clear();
        m_in.seekg(static_cast<std::streamoff>(offset));
        m_in.read(reinterpret_cast<char*>(records.data()),
                  static_cast<std::streamsize>(count * sizeof(T)));
        if (!m_in)
        {
            return std::nullopt;
        }
        return records;
    }

private:
    std::ifstream m_in;
    std::uint64_t m_size = 0;
};

template <class Ehdr, class Phdr, class Dyn>
std::vector<std::string> neededOf(ElfFile& file)
{
    const auto header = file.read<Ehdr>(0, 1);
    if (!header || header->front().e_phentsize != sizeof(Phdr))
    {
        return {};
    }
    const auto segments = file.read<Phdr>(header->front().e_phoff, header->front().e_phnum);
    if (!segments)
    {
        return {};
    }
    // The string table is named by its address; the loaded segments map addresses to offsets.
    auto offsetOf = [&segments](std::uint64_t address) -> std::optional<std::uint64_t>
    {
        for (const auto& segment : *segments)
        {
            if (segment.p_type == PT_LOAD && address >= segment.p_vaddr &&
                address - segment.p_vaddr < segment.p_filesz)
            {
                return address - segment.p_vaddr + segment.p_offset;
            }
        }
        return std::nullopt;
    };
    for (const auto& segment : *segments)
    {
        if (segment.p_type != PT_DYNAMIC)
        {
            continue;
        }
        const auto entries = file.read<Dyn>(segment.p_offset, segment.p_filesz / sizeof(Dyn));
        if (!entries)
        {
            return {};
        }
        std::uint64_t tableAddress = 0;
        std::uint64_t tableSize = 0;
        std::vector<std::uint64_t> names;
        for (const auto& entry : *entries)
        {
            if (entry.d_tag == DT_NULL)
            {
                break;
            }
            if (entry.d_tag == DT_NEEDED)
            {
                names.push_back(entry.d_un.d_val);
            }
            else if (entry.d_tag == DT_STRTAB)
            {
                tableAddress = entry.d_un.d_ptr;
            }
            else if (entry.d_tag == DT_STRSZ)
            {
                tableSize = entry.d_un.d_val;
            }
        }
        const auto tableOffset = offsetOf(tableAddress);
        const auto table = tableOffset ? file.read<char>(*tableOffset, tableSize) : std::nullopt;
        if (!table)
        {
            return {};
        }
        std::vector<std::string> needed;
        for (const auto name : names)
        {
            if (name < table->size())
            {
                const char* start = table->data() + name;
                needed.emplace_back(start, ::strnlen(start, table->size() - name));
            }
        }
        return needed;
    }
    return {};
}

bool isLoaded(const std::string& name)
{
    void* handle = ::dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle != nullptr)
    {
        ::dlclose(handle);
    }
    return handle != nullptr;
}

void loadBeside(const std::filesystem::path& file, std::set<std::string>& visited)
{
    std::error_code error;
    for (const auto& name : neededLibraries(file.string()))
    {
        // A name with a folder in it is the loader's to find, as is one met before.
        if (name.empty() || name.find('/') != std::string::npos || !visited.insert(name).second ||
            isLoaded(name))
        {
            continue;
        }
        const auto beside = file.parent_path() / name;
        if (!std::filesystem::is_regular_file(beside, error))
        {
            continue;
        }
        loadBeside(beside, visited);
        // Kept open for good: the bundle that needs it stays loaded too.
        static_cast<void>(::dlopen(beside.c_str(), RTLD_LAZY | RTLD_LOCAL));
    }
}

} // namespace

std::vector<std::string> neededLibraries(const std::string& path)
{
    ElfFile file(path);
    const auto ident = file.read<unsigned char>(0, EI_NIDENT);
    if (!ident || std::memcmp(ident->data(), ELFMAG, SELFMAG) != 0 ||
        (*ident)[EI_DATA] != ELFDATA2LSB)
    {
        return {};
    }
    switch ((*ident)[EI_CLASS])
    {
    case ELFCLASS64:
        return neededOf<Elf64_Ehdr, Elf64_Phdr, Elf64_Dyn>(file);
    case ELFCLASS32:
        return neededOf<Elf32_Ehdr, Elf32_Phdr, Elf32_Dyn>(file);
    default:
        return {};
    }
}

void loadDependenciesBeside(const std::string& path) noexcept
{
    try
    {
        std::set<std::string> visited;
        loadBeside(std::filesystem::path(path), visited);
    }
    catch (...)
    {
        // Out of memory, say: the framework's own load then gives the loader's reason.
    }
}

} // namespace compendiumsetup
