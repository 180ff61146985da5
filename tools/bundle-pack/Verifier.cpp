/*
 * Checks a module, or an archive on its own, against an expected bundle and gathers what it finds
 * in one Verdict. verifyModule goes from the outside in: machine kind, ELF structure, file type,
 * exports and then the archive behind the image. It carries on after most faults, so one run can
 * show several, and stops early only when the ELF data cannot be read or nothing follows the
 * image. Both public checks end in the same checkArchive and differ in the offset at which the
 * archive starts.
 */
#include "Verifier.h"

#include "ArchiveCheck.h"
#include "Bytes.h"
#include "ElfReader.h"
#include "ManifestCheck.h"
#include "QuotedInput.h"

#include <algorithm>
#include <optional>

namespace bundlepack
{

namespace
{

// First of all: a module of another kind is refused by the loader whatever else is right.
void checkKind(std::string_view module, std::vector<std::string>& problems)
{
    const std::optional<ElfKind> kind = readElfKind(module);
    const std::optional<ElfKind> running = runningElfKind();
    // An unknown kind on either side is no fault here: a file without an ELF header is left for
    // readElf to reject.
    if (kind && running && *kind != *running)
    {
        problems.push_back("the module is built for " + describeKind(*kind) +
                           ", this machine runs " + describeKind(*running) +
                           ": its loader refuses the module");
    }
}

void checkFileType(const ElfImage& image, std::vector<std::string>& problems)
{
    if (image.fileType != kElfTypeShared)
    {
        problems.push_back("ELF file type is " + std::to_string(image.fileType) +
                           ", expected a shared object (3)");
    }
}

void checkExports(const ElfImage& image, std::vector<std::string>& problems)
{
    // Returning here leaves one fault that names the cause, instead of three about missing entry
    // points.
    if (!image.hasElfSymbols)
    {
        problems.push_back("the module has no dynamic symbol table");
        return;
    }
    const std::vector<std::string> expected = entryPointNames(nexaVelaBundle());
    std::vector<std::string> found;
    for (const ElfSymbol& symbol : image.dynamicSymbols)
    {
        // Imports and the section and file symbols are not exports. Any other defined symbol has
        // to be an entry point, weak ones included.
        if (!symbol.defined() || symbol.type == kSymbolTypeSection ||
            symbol.type == kSymbolTypeFile)
        {
            continue;
        }
        const bool entryPoint =
            std::find(expected.begin(), expected.end(), symbol.name) != expected.end();
        if (!entryPoint)
        {
            problems.push_back("export " + velasupport::quoted(symbol.name) + " (" +
                               describeBinding(symbol.binding) + " " + describeType(symbol.type) +
                               ") is not one of the three entry points");
            continue;
        }
        // Recorded before its attributes are checked, so an entry point of the wrong type or
        // binding is not also reported as undefined.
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
        // A name with two defined entries in the symbol table is in found twice, which gives a
        // count of 2.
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

Expectation declaredBundle()
{
    // The true marks the bundle whose entry points are known, so verifyModule checks the exports;
    // otherBundle passes false and that step is skipped.
    return {nexaVelaBundle().symbolicName, true};
}

Expectation otherBundle(const std::string& symbolicName)
{
    return {symbolicName, false};
}

Verdict verifyModule(std::string_view module, const std::string& what, const Expectation& expected)
{
    Verdict verdict;
    checkKind(module, verdict.faults);
    ElfImage image;
    try
    {
        image = readElf(module, what);
    }
    catch (const Error& error)
    {
        // Without a readable image there is no end offset to find the archive by, so the check
        // stops here. A kind fault found earlier stays in front of this one.
        verdict.faults.push_back(error.what());
        return verdict;
    }
    checkFileType(image, verdict.faults);
    if (expected.declared)
    {
        checkExports(image, verdict.faults);
    }
    // The archive starts where the image ends, so equal sizes mean that nothing was appended.
    if (image.imageEnd == module.size())
    {
        verdict.faults.push_back("no resource archive follows the ELF image (" +
                                 std::to_string(image.imageEnd) + " bytes)");
        return verdict;
    }
    checkArchive(module, image.imageEnd, what, expected, verdict);
    return verdict;
}

Verdict verifyArchive(std::string_view archive, const std::string& what,
                      const Expectation& expected)
{
    Verdict verdict;
    // Offset 0, because no ELF image comes before the archive here.
    checkArchive(archive, 0, what, expected, verdict);
    return verdict;
}

} // namespace bundlepack
