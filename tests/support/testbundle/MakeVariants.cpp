// Writes the broken and unusual copies of the test bundle that the install tests read, from the
// built module, with bundle-pack's archive writer:
//
//   fwtest_make_variants MODULE NAME MANIFEST FOLDER
#include "BuildTime.h"
#include "ElfReader.h"
#include "ModuleFile.h"
#include "ZipFormat.h"
#include "ZipWriter.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{

using bundlepack::ArchiveEntry;

ArchiveEntry file(std::string name, std::string content)
{
    return {std::move(name), std::move(content)};
}

ArchiveEntry folder(std::string name)
{
    return {std::move(name), std::nullopt};
}

std::string manifestNaming(const std::string& name)
{
    return R"({"bundle.symbolic_name": ")" + name + R"("})";
}

// 65,000 top-level folders without a manifest, not in the order of their names.
std::vector<ArchiveEntry> manyFolders()
{
    std::vector<ArchiveEntry> entries;
    constexpr int count = 65000;
    for (int index = 0; index < count; ++index)
    {
        char name[16];
        std::snprintf(name, sizeof name, "f%05d/", (index * 7919 + 5) % count);
        entries.push_back(folder(name));
    }
    return entries;
}

const char* const kNullReferences = R"({
  "bundle.symbolic_name": "nullrefs",
  "scr": {"version": 1, "components": [
    {"implementation-class": "fwtest::Kept", "properties": {"mode": "kept"},
     "service": {"interfaces": ["fwtest::Greeter"]}},
    {"implementation-class": "fwtest::NullReferences", "properties": {"mode": "null_references"},
     "service": {"interfaces": ["fwtest::Greeter"]}, "references": [null]}]}})";

// Keys given twice (also in another case, also nested): the first value is kept.
const char* const kDuplicateKeys =
    R"({"bundle.symbolic_name": "dup", "bundle.version": "1.0.0", "bundle.version": "2.0.0", )"
    R"("k": 1, "k": 2, "K": 3, "o": {"a": 1, "a": 2}, "o": {"b": 3}, "arr": [{"x": 1, "x": 2}]})";

// A bundle "res" with resources of every kind: stored and deflated, nested, a folder without its
// own entry, names without or with several dots, all dated 2021-03-04 05:06:08.
std::string resourceArchive()
{
    const bundlepack::DosDateTime when = bundlepack::dosDateTimeFromEpoch(1614834368);
    std::string text;
    for (int line = 0; line < 20; ++line)
    {
        text += "hello\nworld\n";
    }
    std::string allBytes;
    for (int byte = 0; byte < 256; ++byte)
    {
        allBytes.push_back(static_cast<char>(byte));
    }
    constexpr int kStored = 0;
    constexpr int kDeflated = -1;
    const auto stored = [when](std::string name, const std::string& content)
    { return bundlepack::fileRecord(std::move(name), content, kStored, when); };
    const auto deflated = [when](std::string name, const std::string& content)
    { return bundlepack::fileRecord(std::move(name), content, kDeflated, when); };
    return bundlepack::writeRecords({
        bundlepack::folderRecord("res/", when),
        deflated("res/manifest.json", manifestNaming("res")),
        bundlepack::folderRecord("res/data/", when),
        deflated("res/data/text.txt", text),
        stored("res/data/stored.bin", allBytes),
        stored("res/data/archive.tar.gz", "x"),
        bundlepack::folderRecord("res/data/sub/", when),
        deflated("res/data/sub/deep.txt", "deep"),
        deflated("res/implicit/a.txt", "a"),
        stored("res/empty.txt", ""),
        stored("res/noext", "n"),
        stored("res/.hidden", "h"),
    });
}

void writeVariants(const std::string& modulePath, const std::string& name,
                   const std::string& manifestPath, const std::string& folderPath)
{
    const std::string module = bundlepack::readFile(modulePath, bundlepack::kMaxModuleSize).bytes;
    const std::string elf = module.substr(
        0, static_cast<std::size_t>(bundlepack::readElf(module, modulePath).imageEnd));
    const std::string manifest =
        bundlepack::readFile(manifestPath, zipformat::kMaxManifestSize).bytes;
    // Fixed entry times: the copies are the same on every build.
    const bundlepack::DosDateTime when = bundlepack::dosDateTimeFromEpoch(0);
    const auto archive = [when](const std::vector<ArchiveEntry>& entries)
    { return bundlepack::writeArchive(entries, when); };
    const std::string prefix = name + "/";

    const std::pair<const char*, std::string> variants[] = {
        // The module's archive followed by more than the end record search span of zeros.
        {"trailing_garbage.so", module + std::string(70 * 1024, '\0')},
        {"no_manifest.so", elf + archive({folder(prefix), file(prefix + "other.txt", "x")})},
        {"bad_json.so", elf + archive({file(prefix + "manifest.json", "{ not json")})},
        {"no_zip.so", elf},
        {"flat_zip.so", elf + archive({file("manifest.json", manifest)})},
        {"empty_name.so",
         elf + archive({file(prefix + "manifest.json", R"({"bundle.symbolic_name": ""})")})},
        {"bad_version.so",
         elf + archive({file(prefix + "manifest.json",
                             R"({"bundle.symbolic_name": "x", "bundle.version": "1.x"})")})},
        {"two_bundles.so", elf + archive({file("alpha/manifest.json", manifestNaming("alpha")),
                                          file("beta/manifest.json", manifestNaming("beta"))})},
        {"two_one_bad.so",
         elf + archive({file("gamma/manifest.json", manifestNaming("gamma")),
                        file("delta/manifest.json", R"({"bundle.version": "1"})")})},
        {"not_elf.so", archive({file(prefix + "manifest.json", manifest)})},
        // Bundles listed out of the order of their names.
        {"unsorted_bundles.so",
         elf + archive({file("zeta/manifest.json", manifestNaming("zeta")),
                        file("alpha/manifest.json", manifestNaming("alpha")),
                        file("Beta/manifest.json", manifestNaming("Beta")),
                        file("alpha_x/manifest.json", manifestNaming("alpha_x"))})},
        {"many_folders.zip", archive(manyFolders())},
        // A component whose references are JSON nulls, beside one that is fine.
        {"null_references.so", elf + archive({file("nullrefs/manifest.json", kNullReferences)})},
        {"duplicate_keys.so", elf + archive({file("dup/manifest.json", kDuplicateKeys)})},
        {"resources.so", elf + resourceArchive()},
        // The module itself under another path.
        {"copy_of_bundle.so", module},
    };
    for (const auto& [fileName, content] : variants)
    {
        bundlepack::replaceFile(folderPath + "/" + fileName, content, 0644, {});
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
    {
        std::fprintf(stderr, "usage: fwtest_make_variants MODULE NAME MANIFEST FOLDER\n");
        return 2;
    }
    try
    {
        writeVariants(argv[1], argv[2], argv[3], argv[4]);
        return 0;
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "fwtest_make_variants: %s\n", error.what());
        return 1;
    }
}
