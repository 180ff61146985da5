#include "Verifier.h"

#include "Bytes.h"
#include "ElfReader.h"
#include "ManifestCheck.h"
#include "ZipFormat.h"
#include "ZipReader.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <sstream>

namespace bundlepack
{

namespace
{

std::string hex(std::uint64_t value)
{
    std::ostringstream out;
    out << "0x" << std::hex << value;
    return out.str();
}

// Collects faults under a common prefix.
class Report
{
public:
    explicit Report(std::vector<std::string>& problems) : m_problems(problems) {}

    template <typename T>
    void expectEqual(const std::string& field, T found, T expected)
    {
        if (found != expected)
        {
            m_problems.push_back(field + " is " + std::to_string(found) + " (" + hex(found) +
                                 "), expected " + std::to_string(expected));
        }
    }

    void fault(const std::string& text) { m_problems.push_back(text); }

private:
    std::vector<std::string>& m_problems;
};

struct ExpectedEntry
{
    std::string name;
    std::uint16_t method;
    std::uint16_t versionNeeded;
    std::uint32_t externalAttributes;
};

void checkEntryHeaders(const CentralHeader& central, const LocalHeader& local,
                       const ExpectedEntry& expected, const std::string& entry, Report& report)
{
    const std::string cd = entry + " central header: ";
    const std::string lh = entry + " local header: ";
    if (central.name != expected.name)
    {
        report.fault(cd + "name is \"" + central.name + "\", expected \"" + expected.name + "\"");
    }
    if (local.name != central.name)
    {
        report.fault(lh + "name is \"" + local.name + "\", the central header says \"" +
                     central.name + "\"");
    }
    report.expectEqual<unsigned>(cd + "version made by", central.versionMadeBy, 0);
    report.expectEqual<unsigned>(cd + "version needed", central.versionNeeded,
                                 expected.versionNeeded);
    report.expectEqual<unsigned>(lh + "version needed", local.versionNeeded,
                                 expected.versionNeeded);
    report.expectEqual<unsigned>(cd + "general-purpose flags", central.flags, 0);
    report.expectEqual<unsigned>(lh + "general-purpose flags", local.flags, 0);
    report.expectEqual<unsigned>(cd + "compression method", central.method, expected.method);
    report.expectEqual<unsigned>(lh + "compression method", local.method, expected.method);
    report.expectEqual<unsigned>(cd + "extra field length", central.extraLength, 0);
    report.expectEqual<unsigned>(lh + "extra field length", local.extraLength, 0);
    report.expectEqual<unsigned>(cd + "comment length", central.commentLength, 0);
    report.expectEqual<unsigned>(cd + "disk number start", central.diskStart, 0);
    report.expectEqual<unsigned>(cd + "internal attributes", central.internalAttributes, 0);
    report.expectEqual<std::uint32_t>(cd + "external attributes", central.externalAttributes,
                                      expected.externalAttributes);
    report.expectEqual<std::uint32_t>(lh + "CRC-32", local.crc, central.crc);
    report.expectEqual<std::uint32_t>(lh + "compressed size", local.compressedSize,
                                      central.compressedSize);
    report.expectEqual<std::uint32_t>(lh + "uncompressed size", local.uncompressedSize,
                                      central.uncompressedSize);
    if (!(local.modified == central.modified))
    {
        report.fault(lh + "date and time " + describeDosDateTime(local.modified) +
                     " differ from the central header's " + describeDosDateTime(central.modified));
    }
    if (!isValidDosDateTime(central.modified))
    {
        report.fault(cd + "date and time " + describeDosDateTime(central.modified) +
                     " are not a valid DOS date and time");
    }
}

void checkArchive(std::string_view file, std::uint64_t expectedStart, const std::string& what,
                  std::vector<std::string>& problems)
{
    Report report(problems);
    Archive archive;
    try
    {
        archive = readArchive(file, what);
    }
    catch (const Error& error)
    {
        report.fault(error.what());
        return;
    }

    const EndRecord& end = archive.end;
    const std::string er = "end record: ";
    if (archive.start != expectedStart)
    {
        report.fault("archive starts at offset " + std::to_string(archive.start) +
                     ", expected right after the ELF image at " + std::to_string(expectedStart) +
                     " (an earlier archive or other bytes lie between)");
    }
    if (end.offset + zip::kEndRecordSize != file.size())
    {
        report.fault(er + std::to_string(file.size() - end.offset - zip::kEndRecordSize) +
                     " bytes follow the end record; the archive must end the file");
    }
    report.expectEqual<unsigned>(er + "disk number", end.disk, 0);
    report.expectEqual<unsigned>(er + "central directory disk", end.centralDisk, 0);
    report.expectEqual<unsigned>(er + "entries on this disk", end.entriesOnDisk, 2);
    report.expectEqual<unsigned>(er + "total entries", end.entriesTotal, 2);
    report.expectEqual<unsigned>(er + "comment length", end.commentLength, 0);
    if (archive.central.size() != 2)
    {
        return;
    }

    const std::string& name = nexaVelaBundle().symbolicName;
    const ExpectedEntry expected[2] = {
        {name + "/manifest.json", zip::kMethodDeflate, zip::kVersionDeflate, 0},
        {name + "/", zip::kMethodStored, 0, zip::kAttributeDirectory},
    };
    for (std::size_t index = 0; index < 2; ++index)
    {
        checkEntryHeaders(archive.central[index], archive.local[index], expected[index],
                          "entry " + std::to_string(index + 1) + " (\"" +
                              archive.central[index].name + "\")",
                          report);
    }
    if (!(archive.central[0].modified == archive.central[1].modified))
    {
        report.fault("the two entries carry different dates and times");
    }

    // The entries lie back to back from the archive's start, then the central directory, then
    // the end record.
    const CentralHeader& manifestEntry = archive.central[0];
    const CentralHeader& folderEntry = archive.central[1];
    const LocalHeader& manifestLocal = archive.local[0];
    const LocalHeader& folderLocal = archive.local[1];
    report.expectEqual<std::uint32_t>("entry 1 local header offset",
                                      manifestEntry.localHeaderOffset, 0);
    report.expectEqual<std::uint64_t>("entry 2 local header offset", folderEntry.localHeaderOffset,
                                      manifestLocal.dataOffset + manifestEntry.compressedSize -
                                          archive.start);
    report.expectEqual<std::uint64_t>(er + "central directory offset", end.centralOffset,
                                      folderLocal.dataOffset + folderEntry.compressedSize -
                                          archive.start);
    report.expectEqual<std::uint32_t>("entry 2 CRC-32", folderEntry.crc, 0);
    report.expectEqual<std::uint32_t>("entry 2 compressed size", folderEntry.compressedSize, 0);
    report.expectEqual<std::uint32_t>("entry 2 uncompressed size", folderEntry.uncompressedSize, 0);

    if (manifestEntry.method != zip::kMethodDeflate)
    {
        return;
    }
    std::string manifestText;
    try
    {
        manifestText = inflateRaw(file.substr(static_cast<std::size_t>(manifestLocal.dataOffset),
                                              manifestEntry.compressedSize),
                                  manifestEntry.uncompressedSize);
    }
    catch (const Error& error)
    {
        report.fault("entry 1 (\"" + manifestEntry.name + "\"): " + error.what());
        return;
    }
    const std::uint32_t crc = crc32Of(manifestText);
    if (crc != manifestEntry.crc)
    {
        report.fault("entry 1 (\"" + manifestEntry.name + "\"): CRC-32 of the content is " +
                     hex(crc) + ", the headers say " + hex(manifestEntry.crc));
    }
    try
    {
        const nlohmann::json manifest =
            parseManifest(manifestText, "manifest " + manifestEntry.name);
        for (const std::string& problem : checkManifest(manifest))
        {
            report.fault("manifest: " + problem);
        }
    }
    catch (const Error& error)
    {
        report.fault(error.what());
    }
}

void checkExports(const ElfImage& image, std::vector<std::string>& problems)
{
    if (image.fileType != kElfTypeShared)
    {
        problems.push_back("ELF file type is " + std::to_string(image.fileType) +
                           ", expected a shared object (3)");
    }
    if (!image.hasElfSymbols)
    {
        problems.push_back("the module has no dynamic symbol table");
        return;
    }
    const std::vector<std::string> expected = entryPointNames(nexaVelaBundle());
    std::vector<std::string> found;
    for (const ElfSymbol& symbol : image.dynamicSymbols)
    {
        if (!symbol.defined() || symbol.type == kSymbolTypeSection ||
            symbol.type == kSymbolTypeFile)
        {
            continue;
        }
        const bool entryPoint =
            std::find(expected.begin(), expected.end(), symbol.name) != expected.end();
        if (!entryPoint)
        {
            problems.push_back("export \"" + symbol.name + "\" (" +
                               describeBinding(symbol.binding) + " " + describeType(symbol.type) +
                               ") is not one of the three entry points");
            continue;
        }
        found.push_back(symbol.name);
        if (symbol.type != kSymbolTypeFunction)
        {
            problems.push_back("entry point \"" + symbol.name + "\" is " +
                               describeType(symbol.type) + ", expected a function");
        }
        if (symbol.binding != kSymbolBindingGlobal)
        {
            problems.push_back("entry point \"" + symbol.name + "\" is " +
                               describeBinding(symbol.binding) + ", expected global");
        }
        if (symbol.visibility != 0)
        {
            problems.push_back("entry point \"" + symbol.name + "\" has visibility " +
                               std::to_string(symbol.visibility) + ", expected default");
        }
    }
    for (const std::string& name : expected)
    {
        const auto count = std::count(found.begin(), found.end(), name);
        if (count == 0)
        {
            problems.push_back("entry point \"" + name + "\" is not defined in the module");
        }
        else if (count > 1)
        {
            problems.push_back("entry point \"" + name + "\" is defined " + std::to_string(count) +
                               " times");
        }
    }
}

} // namespace

std::vector<std::string> verifyModule(std::string_view module, const std::string& what)
{
    std::vector<std::string> problems;
    ElfImage image;
    try
    {
        image = readElf(module, what);
    }
    catch (const Error& error)
    {
        problems.push_back(error.what());
        return problems;
    }
    checkExports(image, problems);
    if (image.imageEnd == module.size())
    {
        problems.push_back("no resource archive follows the ELF image (" +
                           std::to_string(image.imageEnd) + " bytes)");
        return problems;
    }
    checkArchive(module, image.imageEnd, what, problems);
    return problems;
}

std::vector<std::string> verifyArchive(std::string_view archive, const std::string& what)
{
    std::vector<std::string> problems;
    checkArchive(archive, 0, what, problems);
    return problems;
}

} // namespace bundlepack
