/*
 * Checks a bundle's zip archive against the layout that bundle-pack writes and against what the
 * framework accepts. checkArchive reads the archive, checks where it starts and how it ends, and
 * sorts the entries by their top-level folder. That decides between a strict check of an archive
 * with two entries and a looser one that allows other bundles beside the expected one. Both go
 * through checkBundleEntries, which compares the headers before it unpacks and parses the
 * manifest. Findings pass through one Report into the caller's Verdict, and an Error thrown while
 * reading becomes a fault there, so one run can list several problems.
 */
#include "ArchiveCheck.h"

#include "Bytes.h"
#include "ManifestCheck.h"
#include "QuotedInput.h"
#include "ZipFormat.h"
#include "ZipReader.h"
#include "ZipWriter.h"

#include <algorithm>
#include <optional>
#include <sstream>
#include <utility>

namespace bundlepack
{

namespace
{

// How a warning about a local header ends: the framework reads no more of it than the name and
// where the data begins.
const char* const kCentralHeaderRules = " (the framework goes by the central header)";

// Writes lower-case digits without padding, so 255 gives 0xff. The wide parameter takes the 16-bit
// and 32-bit header fields as well.
std::string hex(std::uint64_t value)
{
    std::ostringstream out;
    out << "0x" << std::hex << value;
    return out.str();
}

// Collects the findings of one archive.
class Report
{
public:
    // Keeps a reference, so the verdict must outlive the report. Findings are added to those it
    // already holds.
    explicit Report(Verdict& verdict) : m_verdict(verdict) {}

    // Callers name T themselves, as in expectEqual<unsigned>: a 16-bit field and a literal 0 have
    // different types, and T could not be deduced from the pair.
    template <typename T>
    void expectEqual(const std::string& field, T found, T expected)
    {
        if (found != expected)
        {
            fault(describe(field, found, expected));
        }
    }

    // A field of a local header that the framework does not read: a difference only warns.
    template <typename T>
    void expectEqualLocally(const std::string& field, T found, T expected)
    {
        if (found != expected)
        {
            warn(describe(field, found, expected) + kCentralHeaderRules);
        }
    }

    void fault(std::string text) { m_verdict.faults.push_back(std::move(text)); }
    void warn(std::string text) { m_verdict.warnings.push_back(std::move(text)); }

private:
    // Gives the found value in decimal and in hex, since header fields are often looked up in a
    // hex dump: a field of 8 where 0 belongs reads "is 8 (0x8), expected 0".
    template <typename T>
    static std::string describe(const std::string& field, T found, T expected)
    {
        return field + " is " + std::to_string(found) + " (" + hex(found) + "), expected " +
               std::to_string(expected);
    }

    Verdict& m_verdict;
};

// What differs between the manifest's entry and the folder's. Values that both must share, such as
// flags of 0, stand in checkEntryHeaders instead.
struct ExpectedEntry
{
    std::string name;
    std::uint16_t method;
    std::uint16_t versionNeeded;
    std::uint32_t externalAttributes;
};

// Messages count entries from 1 while the index counts from 0, so index 0 is shown as "entry 1".
// The index must be within the central directory.
std::string entryLabel(const Archive& archive, std::size_t index)
{
    return "entry " + std::to_string(index + 1) + " (" +
           velasupport::quoted(archive.central[index].name) + ")";
}

// Compares the two headers of one entry with the expected values and with each other. A wrong
// field in the central header is a fault and one in the local header a warning, except for the
// name, where a mismatch is a fault.
void checkEntryHeaders(const CentralHeader& central, const LocalHeader& local,
                       const ExpectedEntry& expected, const std::string& entry, Report& report)
{
    const std::string cd = entry + " central header: ";
    const std::string lh = entry + " local header: ";
    if (central.name != expected.name)
    {
        report.fault(cd + "name is " + velasupport::quoted(central.name) + ", expected " +
                     velasupport::quoted(expected.name));
    }
    // The local name is held against the central one, not against the expected one, so a wrong
    // name that both headers share is reported once.
    if (local.name != central.name)
    {
        report.fault(lh + "name is " + velasupport::quoted(local.name) +
                     ", the central header says " + velasupport::quoted(central.name) +
                     ": the framework refuses the entry");
    }
    report.expectEqual<unsigned>(cd + "version made by", central.versionMadeBy, 0);
    report.expectEqual<unsigned>(cd + "version needed", central.versionNeeded,
                                 expected.versionNeeded);
    report.expectEqualLocally<unsigned>(lh + "version needed", local.versionNeeded,
                                        expected.versionNeeded);
    report.expectEqual<unsigned>(cd + "general-purpose flags", central.flags, 0);
    report.expectEqualLocally<unsigned>(lh + "general-purpose flags", local.flags, 0);
    report.expectEqual<unsigned>(cd + "compression method", central.method, expected.method);
    report.expectEqualLocally<unsigned>(lh + "compression method", local.method, expected.method);
    report.expectEqual<unsigned>(cd + "extra field length", central.extraLength, 0);
    report.expectEqualLocally<unsigned>(lh + "extra field length", local.extraLength, 0);
    report.expectEqual<unsigned>(cd + "comment length", central.commentLength, 0);
    report.expectEqual<unsigned>(cd + "disk number start", central.diskStart, 0);
    report.expectEqual<unsigned>(cd + "internal attributes", central.internalAttributes, 0);
    report.expectEqual<std::uint32_t>(cd + "external attributes", central.externalAttributes,
                                      expected.externalAttributes);
    // The checksum and the sizes depend on the content, so there is no fixed value to expect; the
    // local header is held against the central one.
    report.expectEqualLocally<std::uint32_t>(lh + "CRC-32", local.crc, central.crc);
    report.expectEqualLocally<std::uint32_t>(lh + "compressed size", local.compressedSize,
                                             central.compressedSize);
    report.expectEqualLocally<std::uint32_t>(lh + "uncompressed size", local.uncompressedSize,
                                             central.uncompressedSize);
    if (!(local.modified == central.modified))
    {
        report.warn(lh + "date and time " + describeDosDateTime(local.modified) +
                    " differ from the central header's " + describeDosDateTime(central.modified) +
                    kCentralHeaderRules);
    }
    // Agreement between the headers does not make a date valid: the bit fields of a DOS date can
    // hold a month of 0 or 15.
    if (!isValidDosDateTime(central.modified))
    {
        report.fault(cd + "date and time " + describeDosDateTime(central.modified) +
                     " are not a valid DOS date and time");
    }
}

// The top-level folder of an entry as the framework reads it: the name up to its first '/'.
// Empty for a name without one, or that starts with one: such an entry belongs to no bundle.
std::string folderOf(const std::string& name)
{
    // "demo/sub/x" has its first slash at 4 and gives "demo". A name without a slash needs its own
    // test, because substr(0, npos) would return all of it and a loose file would pass for a
    // folder.
    const auto slash = name.find('/');
    return slash == std::string::npos || slash == 0 ? std::string() : name.substr(0, slash);
}

// Compares whole names and returns the first match. When a name occurs twice, the second entry
// keeps an index that this never returns, which checkArchive uses to notice it.
std::optional<std::size_t> findEntry(const Archive& archive, const std::string& name)
{
    for (std::size_t index = 0; index < archive.central.size(); ++index)
    {
        if (archive.central[index].name == name)
        {
            return index;
        }
    }
    return std::nullopt;
}

// An entry's content as the framework reads it (by the central header), within the manifest's
// limit. Throws Error for what the framework refuses to read.
std::string entryContent(std::string_view file, const Archive& archive, std::size_t index)
{
    const CentralHeader& central = archive.central[index];
    // The local and central lists run in parallel, so one index serves both. dataOffset counts
    // from the start of the file and must lie within it, as substr throws std::out_of_range
    // otherwise, which the handlers for Error here may not be meant for.
    const std::string_view data = file.substr(
        static_cast<std::size_t>(archive.local[index].dataOffset), central.compressedSize);
    if (central.method == zipformat::kMethodDeflate)
    {
        return inflateRaw(data, central.uncompressedSize);
    }
    if (central.method != zipformat::kMethodStored)
    {
        throw Error("compression method " + std::to_string(central.method) +
                    " is neither stored (0) nor deflate (8)");
    }
    // Stored data is the content itself, so both sizes must count the same bytes.
    if (central.compressedSize != central.uncompressedSize)
    {
        throw Error("it is stored, but its two sizes differ");
    }
    // Comes before the copy, so that no oversized content is duplicated. The sizes are equal by
    // now, so the limit holds for the bytes in the file too; a size right at the limit passes.
    if (central.uncompressedSize > zipformat::kMaxManifestSize)
    {
        throw Error("declared size " + std::to_string(central.uncompressedSize) +
                    " is past the limit of " + std::to_string(zipformat::kMaxManifestSize) +
                    " bytes");
    }
    return std::string(data);
}

// Another bundle folder: the framework installs it beside this one when its manifest names a
// bundle, and refuses the whole module when it does not.
void checkOtherBundle(std::string_view file, const Archive& archive, const std::string& folder,
                      Report& report)
{
    // Stays empty as long as the bundle is acceptable. A missing manifest, an unreadable one and
    // one without a name each fill it, and all lead to the same fault below.
    std::string refusal;
    const auto manifest = findEntry(archive, folder + "/manifest.json");
    if (!manifest)
    {
        refusal = "it has no manifest.json, so no bundle.symbolic_name";
    }
    else
    {
        // Both reading and parsing may throw an Error. Catching it here keeps one bad folder from
        // ending the checks of the others.
        try
        {
            const nlohmann::json parsed =
                parseManifest(entryContent(file, archive, *manifest), "its manifest");
            const nlohmann::json* name = findSymbolicName(parsed);
            // The null test has to come first, since the name is dereferenced for the second one.
            if (name == nullptr || !namesABundle(*name))
            {
                refusal = "its manifest has no non-empty bundle.symbolic_name";
            }
        }
        catch (const Error& error)
        {
            refusal = error.what();
        }
    }
    if (refusal.empty())
    {
        report.warn("the archive holds a second bundle, folder " + velasupport::quoted(folder) +
                    ": the framework installs it beside this one, and the service host starts it");
    }
    else
    {
        report.fault("the archive holds a folder " + velasupport::quoted(folder) +
                     " that the framework refuses, and the whole module with it: " + refusal);
    }
}

// Another bundle's manifest only has to name the bundle its archive folder names.
std::vector<std::string> checkOtherManifest(const nlohmann::json& manifest,
                                            const std::string& symbolicName)
{
    const nlohmann::json* name = findSymbolicName(manifest);
    if (name == nullptr)
    {
        return {"bundle.symbolic_name: missing, expected \"" + symbolicName + "\""};
    }
    // The type is tested first because get_ref throws when the value is not a string.
    if (!name->is_string() || name->get_ref<const std::string&>() != symbolicName)
    {
        // dump() turns a value of any type into text, so a number or an object in place of the
        // name can be shown as well.
        return {"bundle.symbolic_name: expected \"" + symbolicName + "\", found " +
                velasupport::shown(name->dump())};
    }
    return {};
}

// Unpacks the manifest, compares its checksum and then checks its content. Called after
// checkEntryHeaders, on whose findings it builds.
void checkManifestEntry(std::string_view file, const Archive& archive, std::size_t index,
                        const Expectation& expected, Report& report)
{
    const CentralHeader& entry = archive.central[index];
    // checkEntryHeaders has already reported any other method as a fault, so a second finding
    // would add nothing.
    if (entry.method != zipformat::kMethodDeflate)
    {
        return;
    }
    std::string text;
    try
    {
        text = entryContent(file, archive, index);
    }
    catch (const Error& error)
    {
        // Without the content there is nothing to compute a checksum of or to parse, so the checks
        // of this entry end here.
        report.fault(entryLabel(archive, index) + ": " + error.what());
        return;
    }
    const std::uint32_t crc = crc32Of(text);
    // A zip checksum covers the unpacked bytes. A mismatch does not end the check: the text may
    // still parse, and its own faults are worth listing.
    if (crc != entry.crc)
    {
        report.fault(entryLabel(archive, index) + ": CRC-32 of the content is " + hex(crc) +
                     ", the headers say " + hex(entry.crc));
    }
    try
    {
        const nlohmann::json manifest =
            parseManifest(text, "manifest " + velasupport::quoted(entry.name));
        // A declared bundle gets the full manifest check. For another one just the name is
        // compared, which yields faults and no warnings, hence the empty second list.
        const Verdict findings =
            expected.declared ? checkManifest(manifest)
                              : Verdict{checkOtherManifest(manifest, expected.symbolicName), {}};
        for (const std::string& fault : findings.faults)
        {
            report.fault("manifest: " + fault);
        }
        for (const std::string& warning : findings.warnings)
        {
            report.warn("manifest: " + warning);
        }
        // Looks at the text because the parsed object holds one value per key, so a repetition can
        // no longer be seen there.
        for (const std::string& repeated : repeatedKeys(text))
        {
            report.warn("manifest: " + repeated);
        }
    }
    catch (const Error& error)
    {
        // No label is put in front, since parseManifest was handed one along with the text.
        report.fault(error.what());
    }
}

// The bundle's two entries at `manifest` and `folder`. `alone`: they are the whole archive, which
// must then be laid out as bundle-pack writes it, back to back from the archive's start.
void checkBundleEntries(std::string_view file, const Archive& archive, std::size_t manifest,
                        std::size_t folder, bool alone, const Expectation& expected, Report& report)
{
    const std::string& name = expected.symbolicName;
    // The manifest is expected to be deflated and to carry no external attributes.
    checkEntryHeaders(
        archive.central[manifest], archive.local[manifest],
        {name + "/manifest.json", zipformat::kMethodDeflate, zipformat::kVersionDeflate, 0},
        entryLabel(archive, manifest), report);
    // The folder's entry has no data, so it is expected to be stored, with 0 as the version needed
    // and the directory attribute set.
    checkEntryHeaders(archive.central[folder], archive.local[folder],
                      {name + "/", zipformat::kMethodStored, 0, zipformat::kAttributeDirectory},
                      entryLabel(archive, folder), report);
    const CentralHeader& manifestEntry = archive.central[manifest];
    const CentralHeader& folderEntry = archive.central[folder];
    // Both entries are expected to carry one common time stamp; each may be valid by itself and
    // still differ from the other.
    if (!(manifestEntry.modified == folderEntry.modified))
    {
        report.fault("the two entries carry different dates and times");
    }
    // With other bundles in the archive their entries may lie between these two, so the offsets
    // can be foretold only when the two are alone.
    if (alone)
    {
        // The entries lie back to back from the archive's start, then the central directory,
        // then the end record.
        report.expectEqual<std::uint32_t>("entry 1 local header offset",
                                          manifestEntry.localHeaderOffset, 0);
        // Data offsets count from the start of the file but header offsets from the start of the
        // archive, hence the subtraction. With an archive at 4096 and the name
        // "demo/manifest.json", the data begins after a 30-byte header and 18 bytes of name, at
        // 4144. With 200 compressed bytes it ends at 4344, so the second header belongs at 248.
        report.expectEqual<std::uint64_t>(
            "entry 2 local header offset", folderEntry.localHeaderOffset,
            archive.local[manifest].dataOffset + manifestEntry.compressedSize - archive.start);
        // In the same example the folder's header and its name "demo/" take 35 bytes and its data
        // none, so the central directory belongs at 283.
        report.expectEqual<std::uint64_t>(
            "end record: central directory offset", archive.end.centralOffset,
            archive.local[folder].dataOffset + folderEntry.compressedSize - archive.start);
    }
    // A folder has no content, and the CRC-32 of no bytes is 0, as are both sizes.
    const std::string label = "entry " + std::to_string(folder + 1);
    report.expectEqual<std::uint32_t>(label + " CRC-32", folderEntry.crc, 0);
    report.expectEqual<std::uint32_t>(label + " compressed size", folderEntry.compressedSize, 0);
    report.expectEqual<std::uint32_t>(label + " uncompressed size", folderEntry.uncompressedSize,
                                      0);
    checkManifestEntry(file, archive, manifest, expected, report);
}

// Where the archive begins: bundle-pack writes it at `expectedStart`. Bytes between are no
// fault for the framework, which finds the archive from the end of the file.
void checkStart(std::string_view file, const Archive& archive, std::uint64_t expectedStart,
                Report& report)
{
    // An expected start of 0 means that the file is the archive itself; any other value is where
    // the ELF image in front of it ends.
    const std::string expected = expectedStart == 0 ? "the start of the file"
                                                    : "the end of the ELF image (offset " +
                                                          std::to_string(expectedStart) + ")";
    // Has to be ruled out before the subtraction below, which is unsigned and would wrap around.
    if (archive.start < expectedStart)
    {
        report.fault("the archive starts at offset " + std::to_string(archive.start) + ", before " +
                     expected);
        return;
    }
    if (archive.start == expectedStart)
    {
        return;
    }
    // The stretch from the expected start up to the archive: with 1000 expected and 1300 found, it
    // is 300 bytes long.
    const std::string_view between =
        file.substr(static_cast<std::size_t>(expectedStart),
                    static_cast<std::size_t>(archive.start - expectedStart));
    // These four bytes are the signature of a zip end record, so finding them in the gap suggests
    // that another archive ended there.
    const bool earlierArchive = between.find("PK\x05\x06") != std::string_view::npos;
    report.warn(std::to_string(between.size()) + " bytes lie between " + expected +
                " and the archive at offset " + std::to_string(archive.start) +
                (earlierArchive ? ", among them an earlier archive (appended twice?)" : "") +
                ": bundle-pack writes the archive right there, and the framework finds it from "
                "the end of the file all the same");
}

} // namespace

// Adds its findings to the verdict. An archive that cannot be read gives a single fault; otherwise
// the checks go on past most findings.
void checkArchive(std::string_view file, std::uint64_t expectedStart, const std::string& what,
                  const Expectation& expected, Verdict& verdict)
{
    Report report(verdict);
    Archive archive;
    try
    {
        // The later checks all work on the parsed records, so there is nothing left to do when
        // reading fails.
        archive = readArchive(file, what);
    }
    catch (const Error& error)
    {
        report.fault(error.what());
        return;
    }

    const EndRecord& end = archive.end;
    const std::string er = "end record: ";
    checkStart(file, archive, expectedStart, report);
    // The end record's fixed part must be the last thing in the file, so a comment counts as
    // trailing bytes even when its length is declared. A comment of 5 bytes is reported here and
    // again by the comment length check.
    if (end.offset + zipformat::kEndRecordSize != file.size())
    {
        report.fault(er + std::to_string(file.size() - end.offset - zipformat::kEndRecordSize) +
                     " bytes follow the end record; the archive must end the file");
    }
    report.expectEqual<unsigned>(er + "disk number", end.disk, 0);
    report.expectEqual<unsigned>(er + "central directory disk", end.centralDisk, 0);
    report.expectEqual<unsigned>(er + "comment length", end.commentLength, 0);

    // Entries beyond the bundle's own two: in other folders (other bundles), or in none.
    const std::string& name = expected.symbolicName;
    // Either index is empty when the archive lacks that entry.
    const auto manifest = findEntry(archive, name + "/manifest.json");
    const auto folder = findEntry(archive, name + "/");
    std::vector<std::string> otherFolders;
    std::vector<std::size_t> loose;
    // Turns false for any further entry in the bundle's folder, including a second one with the
    // name of the first two, as findEntry returned the earlier index.
    bool onlyTheTwoInItsFolder = true;
    for (std::size_t index = 0; index < archive.central.size(); ++index)
    {
        const std::string entryFolder = folderOf(archive.central[index].name);
        if (entryFolder == name)
        {
            // An empty optional compares unequal to every index, so a missing entry needs no test
            // of its own.
            onlyTheTwoInItsFolder = onlyTheTwoInItsFolder && (index == manifest || index == folder);
        }
        else if (entryFolder.empty())
        {
            loose.push_back(index);
        }
        else if (std::find(otherFolders.begin(), otherFolders.end(), entryFolder) ==
                 otherFolders.end())
        {
            // Each folder is listed once, in the order of its first entry, so that
            // checkOtherBundle reports it once however many entries it has.
            otherFolders.push_back(entryFolder);
        }
    }
    // Exactly two entries are left to the strict check below. A third one named
    // "other/manifest.json" leads in here, but "demo/extra.txt" in the folder of a bundle named
    // demo does not, and is reported through the entry counts instead.
    if (manifest && folder && onlyTheTwoInItsFolder && archive.central.size() > 2)
    {
        // The total is open when there are other bundles, so the two counts just have to agree.
        report.expectEqual<unsigned>(er + "entries on this disk", end.entriesOnDisk,
                                     end.entriesTotal);
        for (const std::string& other : otherFolders)
        {
            checkOtherBundle(file, archive, other, report);
        }
        for (const std::size_t index : loose)
        {
            report.warn(entryLabel(archive, index) +
                        " lies in no folder: it belongs to no bundle, and the framework passes "
                        "it over");
        }
        // The two entries were found by name and may stand anywhere and in either order, so their
        // offsets are not checked.
        checkBundleEntries(file, archive, *manifest, *folder, false, expected, report);
        return;
    }

    // Reached by an archive of exactly two entries, or by one that lacks an expected entry or has
    // a surplus one in the bundle's folder.
    report.expectEqual<unsigned>(er + "entries on this disk", end.entriesOnDisk, 2);
    report.expectEqual<unsigned>(er + "total entries", end.entriesTotal, 2);
    // The call below uses the indexes 0 and 1, which must exist, and a different number of entries
    // has been reported by the counts or by the reader's figures.
    if (archive.central.size() != 2)
    {
        return;
    }
    // Goes by position instead of by name: the manifest is expected first and the folder second,
    // so swapped or misnamed entries show up as wrong names.
    checkBundleEntries(file, archive, 0, 1, true, expected, report);
}

} // namespace bundlepack
