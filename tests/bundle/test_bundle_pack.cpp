// bundle-pack: the archive it writes, the checks of verify, and append on the built module.
#include "BundleTestSupport.h"

#include "BuildTime.h"
#include "Bytes.h"
#include "ElfReader.h"
#include "ManifestCheck.h"
#include "ModuleFile.h"
#include "QuotedInput.h"
#include "Verifier.h"
#include "ZipFormat.h"
#include "ZipReader.h"
#include "ZipWriter.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

namespace
{

using bundletest::appendCommand;
using bundletest::kBundlePack;
using bundletest::kManifest;
using bundletest::kModule;
using bundletest::quote;
using bundletest::readBytes;
using bundletest::run;
using bundletest::writeBytes;
using ::testing::HasSubstr;

// A reference, not a copy: the name expected in the archive checks and the default name in
// appendCommand are the same string and cannot drift apart.
const std::string& kName = bundletest::kBundleName;

// Prefixes a shell command with env, so the variable holds for that one process and the test
// program's own environment stays as it is. The epoch goes in unquoted and must therefore be a
// single shell word, as "0" or "yesterday" are.
std::string withEpoch(const std::string& epoch, const std::string& command)
{
    return "env SOURCE_DATE_EPOCH=" + epoch + " " + command;
}

// --- entry times ---------------------------------------------------------------------------

struct DosTimeCase
{
    // Seconds since 1970 in UTC. The type is 64 bits wide because the last cases, such as
    // 4354819198, do not fit in 32.
    std::int64_t epoch;
    const char* expected;
};

// Shows a case in listings by its input, the seconds, which differ from case to case where the
// expected text repeats.
void PrintTo(const DosTimeCase& c, std::ostream* out)
{
    *out << c.epoch;
}

// Carries no state of its own; it only ties the parameter type to the test and to the suite of
// cases.
class DosTime : public ::testing::TestWithParam<DosTimeCase>
{
};

TEST_P(DosTime, ConvertsUtcSecondsWithinTheDosRange)
{
    // The converted value is checked twice: as a valid date and time in itself, and by its text. A
    // clamped input has to pass both as well, so clamping may not leave a field out of range.
    const bundlepack::DosDateTime when = bundlepack::dosDateTimeFromEpoch(GetParam().epoch);
    EXPECT_TRUE(bundlepack::isValidDosDateTime(when));
    EXPECT_EQ(bundlepack::describeDosDateTime(when), GetParam().expected);
}

// The values sit at the edges of the conversion. 315532800 is 3652 days of 86400 seconds, the ten
// years from 1970 to 1980 with two leap days. 1709164799 is 23:59:59 and odd, so the two-second
// step rounds it down to 23:59:58; one second later, 19782 whole days, the date must be 29
// February and not 1 March.
INSTANTIATE_TEST_SUITE_P(
    Epochs, DosTime,
    ::testing::Values(DosTimeCase{0, "1980-01-01 00:00:00"},          // before DOS: clamped
                      DosTimeCase{315532800, "1980-01-01 00:00:00"},  // the first DOS second
                      DosTimeCase{315532801, "1980-01-01 00:00:00"},  // two-second steps
                      DosTimeCase{1700000000, "2023-11-14 22:13:20"}, // UTC, not local time
                      DosTimeCase{1709164799, "2024-02-28 23:59:58"}, // leap year
                      DosTimeCase{1709164800, "2024-02-29 00:00:00"},
                      DosTimeCase{4354819198, "2107-12-31 23:59:58"},    // the last DOS second
                      DosTimeCase{99999999999, "2107-12-31 23:59:58"})); // after DOS: clamped

TEST(SourceDateEpoch, AcceptsOnlyADecimalCountOfSeconds)
{
    // An absent variable, which getenv reports as a null pointer, is no error and gives no value.
    // An empty one is different: it stands first in the list of refused texts below.
    EXPECT_EQ(bundlepack::parseSourceDateEpoch(nullptr), std::nullopt);
    EXPECT_EQ(bundlepack::parseSourceDateEpoch("0"), 0);
    EXPECT_EQ(bundlepack::parseSourceDateEpoch("1700000000"), 1700000000);
    // Each text breaks the digits-only rule in its own way: empty, letters, a sign, a blank at
    // either end, an exponent, a hexadecimal prefix. The last consists of digits alone, but its 22
    // digits exceed any 64-bit number, so overflow has to be refused rather than wrapped.
    for (const char* bad :
         {"", "abc", "-5", "+5", "12 ", " 12", "1e9", "0x10", "1234567890123456789012"})
    {
        // A try block instead of EXPECT_THROW, since the message is examined too. ADD_FAILURE is
        // reached only when nothing was thrown, and being non-fatal it lets the loop go on to the
        // remaining texts.
        try
        {
            bundlepack::parseSourceDateEpoch(bad);
            ADD_FAILURE() << "accepted \"" << bad << "\"";
        }
        catch (const bundlepack::Error& error)
        {
            EXPECT_THAT(error.what(), HasSubstr("SOURCE_DATE_EPOCH")) << bad;
            // The rejected value must appear in quotation marks, so even the empty text shows up
            // in the message, as "".
            EXPECT_THAT(error.what(), HasSubstr("\"" + std::string(bad) + "\""));
        }
    }
}

// --- the archive as written ----------------------------------------------------------------

TEST(ArchiveWriter, WritesTheTwoEntriesWithEveryFieldAsDeclared)
{
    const std::string manifest = readBytes(kManifest);
    // The time ends in an even second, 22:13:20, so the two-second step loses nothing. One value
    // serves both entries and is compared with what is read back.
    const bundlepack::DosDateTime when = bundlepack::dosDateTimeFromEpoch(1700000000);
    const std::string bytes = bundlepack::writeBundleArchive(kName, manifest, when);

    const bundlepack::Archive archive = bundlepack::readArchive(bytes, "archive");
    // Nothing precedes the archive in this buffer, so it starts at 0. In a module the same field
    // gives the offset behind the ELF image, which the corruption cases further down rely on.
    EXPECT_EQ(archive.start, 0u);
    // An end record without a comment is 22 bytes long, so this holds only if the record closes
    // the buffer with nothing after it.
    EXPECT_EQ(archive.end.offset + 22, bytes.size());
    // Fatal, because the next lines index both entries and would read past the vector otherwise.
    ASSERT_EQ(archive.central.size(), 2u);
    // The order is part of what is expected: the manifest comes first and its folder second. The
    // patch cases use the same indexes, 0 for the manifest and 1 for the folder.
    const auto& file = archive.central[0];
    const auto& folder = archive.central[1];
    EXPECT_EQ(file.name, kName + "/manifest.json");
    EXPECT_EQ(folder.name, kName + "/");
    // The manifest is deflated (method 8), which needs version 2.0 of the format, written as 20.
    // It carries no external attributes.
    EXPECT_EQ(std::make_tuple(file.method, file.versionNeeded, file.externalAttributes),
              std::make_tuple(std::uint16_t{8}, std::uint16_t{20}, std::uint32_t{0}));
    // The folder is stored (method 0) and marked by 0x10, the MS-DOS directory attribute. It has
    // no content, hence the zero CRC and sizes checked next.
    EXPECT_EQ(std::make_tuple(folder.method, folder.versionNeeded, folder.externalAttributes),
              std::make_tuple(std::uint16_t{0}, std::uint16_t{0}, std::uint32_t{0x10}));
    EXPECT_EQ(std::make_tuple(folder.crc, folder.compressedSize, folder.uncompressedSize),
              std::make_tuple(0u, 0u, 0u));
    for (const auto& entry : archive.central)
    {
        EXPECT_EQ(entry.versionMadeBy, 0) << entry.name;
        EXPECT_EQ(entry.flags, 0) << entry.name;
        // Neither length can be negative, so a sum of 0 means that both are 0.
        EXPECT_EQ(entry.extraLength + entry.commentLength, 0) << entry.name;
        EXPECT_TRUE(entry.modified == when) << entry.name;
    }
    // The local headers repeat part of the central ones and are written separately, so their flags
    // and extra fields are checked on their own.
    for (const auto& entry : archive.local)
    {
        EXPECT_EQ(entry.flags, 0) << entry.name;
        EXPECT_EQ(entry.extraLength, 0) << entry.name;
    }
    // Sizes and CRC sit in the local header itself: nothing follows the data.
    EXPECT_EQ(archive.local[0].crc, file.crc);
    EXPECT_EQ(archive.local[0].compressedSize, file.compressedSize);
    EXPECT_EQ(archive.local[1].offset, archive.local[0].dataOffset + file.compressedSize);

    // The data in a ZIP entry is a bare deflate stream without a zlib header, so it is inflated as
    // raw data, from the slice that starts behind the local header and is as long as the central
    // header says.
    const std::string inflated = bundlepack::inflateRaw(
        std::string_view(bytes).substr(archive.local[0].dataOffset, file.compressedSize),
        file.uncompressedSize);
    EXPECT_EQ(inflated, manifest);
    // The CRC covers the content before compression, so it is computed over the inflated text and
    // not over the slice.
    EXPECT_EQ(bundlepack::crc32Of(inflated), file.crc);
    // What the writer produces must satisfy the verifier without even a warning; a disagreement
    // between the two about any field shows up here.
    const bundlepack::Verdict verdict = bundlepack::verifyArchive(bytes, "archive");
    EXPECT_THAT(verdict.faults, ::testing::IsEmpty());
    EXPECT_THAT(verdict.warnings, ::testing::IsEmpty());
}

TEST(ArchiveWriter, RefusesBadNamesAndOversizedManifests)
{
    const bundlepack::DosDateTime when = bundlepack::dosDateTimeFromEpoch(0);
    // An empty name would put the manifest under "/manifest.json", and a slash, as in the next
    // case, would nest one folder in another. The writer refuses both by throwing and hands back
    // no archive.
    EXPECT_THROW(bundlepack::writeBundleArchive("", "{}", when), bundlepack::Error);
    EXPECT_THROW(bundlepack::writeBundleArchive("a/b", "{}", when), bundlepack::Error);
    // One byte over the limit: 1024 * 1024 + 1 = 1048577. The content is blanks only, so it is the
    // size before compression that counts, however small the deflated data would be.
    EXPECT_THROW(bundlepack::writeBundleArchive(kName, std::string(1024 * 1024 + 1, ' '), when),
                 bundlepack::Error);
}

// --- the manifest checks -------------------------------------------------------------------

struct ManifestFault
{
    // Names the case in listings and in the failure message. The comparison does not use it.
    const char* description;
    // Edits a freshly parsed copy of the bundle's manifest in place, so one case cannot influence
    // another.
    std::function<void(nlohmann::json&)> change;
    // Part of one fault line: the path to the value, with "/" between the levels and list
    // positions counted from 0, then what is wrong there.
    const char* expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ManifestFault& c, std::ostream* out)
{
    *out << c.description;
}

// Holds no state; each case parses the manifest again for itself.
class ManifestCheck : public ::testing::TestWithParam<ManifestFault>
{
};

TEST(ManifestCheckSource, TheBundlesManifestHasNoFault)
{
    // The baseline for the fault cases: the unchanged manifest gives neither faults nor warnings,
    // so whatever a changed copy reports comes from the change. Repeated keys are looked for in
    // the raw text, because the parsed object no longer contains them.
    const nlohmann::json manifest = bundlepack::parseManifest(readBytes(kManifest), kManifest);
    const bundlepack::Verdict findings = bundlepack::checkManifest(manifest);
    EXPECT_THAT(findings.faults, ::testing::IsEmpty());
    EXPECT_THAT(findings.warnings, ::testing::IsEmpty());
    EXPECT_THAT(bundlepack::repeatedKeys(readBytes(kManifest)), ::testing::IsEmpty());
}

TEST(ManifestCheckSource, TextThatIsNoJsonObjectIsRefusedWithTheFileName)
{
    // The list mixes broken JSON (nothing at all, an unclosed brace, a comma before the closing
    // brace) with two valid documents whose root is an array or a string. Both kinds must be
    // refused, and the message must carry the file name given by the caller.
    for (const char* text : {"", "{", "[1, 2]", "\"text\"", "{\"a\": 1,}"})
    {
        try
        {
            bundlepack::parseManifest(text, "some/manifest.json");
            ADD_FAILURE() << "accepted " << text;
        }
        catch (const bundlepack::Error& error)
        {
            EXPECT_THAT(error.what(), HasSubstr("some/manifest.json")) << text;
        }
    }
}

TEST_P(ManifestCheck, NamesThePathAndTheFault)
{
    nlohmann::json manifest = bundlepack::parseManifest(readBytes(kManifest), kManifest);
    // The change is made after parsing, so cases can produce values that are valid JSON but wrong
    // for the bundle, such as a number where text belongs.
    GetParam().change(manifest);
    const std::vector<std::string> problems = bundlepack::checkManifest(manifest).faults;
    // Contains, not ElementsAre: one change may upset more than one check, and only the named
    // fault has to be among the findings. The whole list is printed on failure.
    EXPECT_THAT(problems, ::testing::Contains(HasSubstr(GetParam().expected)))
        << GetParam().description << ": " << ::testing::PrintToString(problems);
}

// Returns a reference into the manifest, so that an assignment through it changes the manifest
// itself. It counts on scr/components holding an element: the non-const operator[] would add a
// missing key instead of failing.
nlohmann::json& component(nlohmann::json& manifest)
{
    return manifest["scr"]["components"][0];
}

// Most entries change one value and name the path where the check must stop. Comparison is strict
// in type and in text: 1.0 is refused although it equals 1, because it is stored as a float;
// "VELA" does not pass for "vela"; and "::rcf::ApplicationService" does not pass for the name
// without the colons. Extra keys are faults as well as missing ones, inside the component's
// properties and references just as at the top level.
INSTANTIATE_TEST_SUITE_P(
    Faults, ManifestCheck,
    ::testing::Values(
        ManifestFault{"empty_vendor", [](nlohmann::json& m) { m["bundle.vendor"] = ""; },
                      "bundle.vendor: expected a non-empty string"},
        ManifestFault{"vendor_not_a_string", [](nlohmann::json& m) { m["bundle.vendor"] = 3; },
                      "bundle.vendor: expected a non-empty string"},
        ManifestFault{"activator_as_text",
                      [](nlohmann::json& m) { m["bundle.activator"] = "false"; },
                      "bundle.activator: expected boolean"},
        ManifestFault{"empty_symbolic_name",
                      [](nlohmann::json& m) { m["bundle.symbolic_name"] = ""; },
                      "bundle.symbolic_name: expected a non-empty string, found \"\" (the "
                      "framework refuses a bundle without one)"},
        ManifestFault{"symbolic_name_missing",
                      [](nlohmann::json& m) { m.erase("bundle.symbolic_name"); },
                      "bundle.symbolic_name: missing"},
        ManifestFault{"unexpected_top_level_key",
                      [](nlohmann::json& m) { m["bundle.version"] = "1.0.0"; },
                      "bundle.version: unexpected key"},
        ManifestFault{"scr_version_as_float", [](nlohmann::json& m) { m["scr"]["version"] = 1.0; },
                      "scr/version: expected number 1, found number (not an integer)"},
        ManifestFault{"scr_version_2", [](nlohmann::json& m) { m["scr"]["version"] = 2; },
                      "scr/version: expected 1, found 2"},
        ManifestFault{"two_components",
                      [](nlohmann::json& m) { m["scr"]["components"].push_back(component(m)); },
                      "scr/components: expected 1 element(s), found 2"},
        ManifestFault{"optional_configuration",
                      [](nlohmann::json& m) { component(m)["configuration-policy"] = "optional"; },
                      "scr/components/0/configuration-policy: expected \"require\""},
        ManifestFault{"pid_as_a_string",
                      [](nlohmann::json& m)
                      { component(m)["configuration-pid"] = "tarvexservicehost::rcf::vela"; },
                      "scr/components/0/configuration-pid: expected array"},
        ManifestFault{"no_injection",
                      [](nlohmann::json& m) { component(m)["inject-references"] = false; },
                      "scr/components/0/inject-references: expected true"},
        ManifestFault{"extra_property",
                      [](nlohmann::json& m) { component(m)["properties"]["extra"] = 1; },
                      "scr/components/0/properties/extra: unexpected key"},
        ManifestFault{"mode_in_capitals",
                      [](nlohmann::json& m) { component(m)["properties"]["mode"] = "VELA"; },
                      "scr/components/0/properties/mode: expected \"vela\""},
        ManifestFault{"reference_renamed",
                      [](nlohmann::json& m) { component(m)["references"][0]["name"] = "CM"; },
                      "scr/components/0/references/0/name: expected \"ConfigurationAdmin\""},
        ManifestFault{"reference_with_cardinality",
                      [](nlohmann::json& m)
                      { component(m)["references"][0]["cardinality"] = "0..1"; },
                      "scr/components/0/references/0/cardinality: unexpected key"},
        ManifestFault{"prototype_scope",
                      [](nlohmann::json& m) { component(m)["service"]["scope"] = "prototype"; },
                      "scr/components/0/service/scope: expected \"singleton\""},
        ManifestFault{
            "interface_with_leading_colons",
            [](nlohmann::json& m)
            { component(m)["service"]["interfaces"][0] = "::rcf::ApplicationService"; },
            "scr/components/0/service/interfaces/0: expected \"rcf::ApplicationService\""},
        ManifestFault{"tx_module_missing", [](nlohmann::json& m) { m["tx"].erase("module"); },
                      "tx/module: missing"},
        ManifestFault{"tx_component_name_differs_from_clientdir",
                      [](nlohmann::json& m) { m["tx"]["component"]["name"] = "other"; },
                      "tx/component/name: expected \"pelmarconnector/serviceprocess/rcf/vela\""}));

// --- verify on corrupted copies of the built module ----------------------------------------

struct ModuleLayout
{
    // Both parts are read from the module before it is patched. Their offsets therefore fit the
    // untouched bytes, and a patch that moves or cuts the data must take what it needs from them
    // first.
    bundlepack::ElfImage elf;
    bundlepack::Archive archive;

    // Looks up a defined dynamic symbol so that a patch can find its table entry. A missing name
    // throws, which fails the case with a clear text instead of dereferencing the end iterator.
    // The reference is good for as long as the layout lives.
    const bundlepack::ElfSymbol& symbol(const std::string& name) const
    {
        const auto it = std::find_if(elf.dynamicSymbols.begin(), elf.dynamicSymbols.end(),
                                     [&](const auto& s) { return s.name == name && s.defined(); });
        if (it == elf.dynamicSymbols.end())
        {
            throw std::runtime_error("no defined symbol " + name);
        }
        return *it;
    }
};

// Overwrites two bytes, low byte first, the order of ZIP fields and of the little-endian ELF files
// these tests run on: 0x0800 becomes 00 08. There is no range check, so the offset must leave room
// for both bytes.
void poke16(std::string& bytes, std::uint64_t at, std::uint16_t value)
{
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

// Writes the low half first and the high half two bytes on, which keeps the whole number
// little-endian: 0x12345678 is stored as 78 56 34 12.
void poke32(std::string& bytes, std::uint64_t at, std::uint32_t value)
{
    poke16(bytes, at, static_cast<std::uint16_t>(value & 0xFFFF));
    poke16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

// Offsets into an Elf64_Sym entry.
constexpr std::uint64_t kSymInfo = 4;
// The low two bits of this byte are the symbol's visibility; 0 is default and 2 is hidden.
constexpr std::uint64_t kSymOther = 5;
// A 16-bit section index. 0 marks the symbol as undefined, so changing this field alone turns an
// export into an import or the other way round.
constexpr std::uint64_t kSymSection = 6;

struct ModuleFault
{
    const char* description;
    // Changes the module's bytes in place and may also lengthen or cut them. The layout describes
    // the bytes as they were before the call.
    std::function<void(std::string&, const ModuleLayout&)> patch;
    // Text that the output of verify must contain, either as a fault or, in the warning suite, as
    // a warning.
    const char* expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ModuleFault& c, std::ostream* out)
{
    *out << c.description;
}

// Takes only the parameter interface: ScratchFolder already makes the class a test fixture, and
// TestWithParam would add a second testing::Test base beside it.
class VerifyModule : public bundletest::ScratchFolder,
                     public ::testing::WithParamInterface<ModuleFault>
{
protected:
    // verify on a copy of the built module with the case's patch applied.
    bundletest::CommandResult verifyPatched()
    {
        std::string bytes = readBytes(kModule);
        ModuleLayout layout;
        // Read before the patch is applied, because afterwards the file may no longer be readable
        // as ELF or as an archive at all.
        layout.elf = bundlepack::readElf(bytes, kModule);
        layout.archive = bundlepack::readArchive(bytes, kModule);
        // The patches index two entries and search the symbols, so both must be there. These are
        // EXPECT checks because the ASSERT macros return without a value, which a function with a
        // result does not allow.
        EXPECT_EQ(layout.archive.central.size(), 2u);
        EXPECT_EQ(layout.elf.dynamicSymbols.empty(), false);

        GetParam().patch(bytes, layout);
        // The patched bytes go to the scratch folder; the built module is only read, so cases can
        // run in any order.
        writeBytes(copy(), bytes);
        return run(quote(kBundlePack) + " verify " + quote(copy()));
    }

    // In the test's own folder, which exists from SetUp on.
    std::string copy() const { return path("module.so"); }
};

TEST_P(VerifyModule, FailsWithAMessageNamingTheFault)
{
    const auto result = verifyPatched();
    // Status 1 stands for a module that was examined and found faulty. Usage errors give 2, so a
    // mistyped command line cannot pass as a detected fault.
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_THAT(result.output, HasSubstr(GetParam().expected)) << result.output;
    EXPECT_THAT(result.output, HasSubstr(copy()));
}

// The module with its archive replaced by one of these entries, of the same date and time.
void replaceArchive(std::string& bytes, const ModuleLayout& layout,
                    const std::vector<bundlepack::ArchiveEntry>& entries)
{
    // Cutting at the end of the ELF image drops the old archive together with anything in front of
    // it, so the new one follows the image directly and no gap warning mixes with the expected
    // message.
    bytes.resize(layout.elf.imageEnd);
    bytes += bundlepack::writeArchive(entries, layout.archive.central[0].modified);
}

std::vector<bundlepack::ArchiveEntry> bundleEntries(const std::string& manifest)
{
    // The same two entries in the same order as the real bundle. A missing content (nullopt) makes
    // the second one a folder.
    return {{kName + "/manifest.json", manifest}, {kName + "/", std::nullopt}};
}

std::vector<bundlepack::ArchiveEntry> withEntries(std::vector<bundlepack::ArchiveEntry> more)
{
    std::vector<bundlepack::ArchiveEntry> entries = bundleEntries(readBytes(kManifest));
    // Additional entries go behind the bundle's own two, which keep their places. Messages count
    // entries from 1, so the first one added is "entry 3".
    entries.insert(entries.end(), more.begin(), more.end());
    return entries;
}

// Offsets in a central header: 4 version made by, 8 flags, 16 CRC, 38 external attributes, 46 the
// name. So 0x031e at offset 4 is reported as 798 and 0x0800 at offset 8 as 2048. In a local header
// the name starts at 30. In the ELF header, byte 4 is the class (1 for 32-bit), byte 5 the byte
// order (2 for big-endian) and the 16 bits at 18 the machine, 183 for AArch64 and 62 for x86-64.
INSTANTIATE_TEST_SUITE_P(
    Corruptions, VerifyModule,
    ::testing::Values(
        ModuleFault{"bad_crc",
                    [](std::string& b, const ModuleLayout& l)
                    { poke32(b, l.archive.central[0].offset + 16, l.archive.central[0].crc ^ 1u); },
                    "CRC-32 of the content is"},
        ModuleFault{"utf8_flag_in_central_header",
                    [](std::string& b, const ModuleLayout& l)
                    { poke16(b, l.archive.central[1].offset + 8, 0x0800); },
                    "central header: general-purpose flags is 2048"},
        ModuleFault{"version_made_by_unix",
                    [](std::string& b, const ModuleLayout& l)
                    { poke16(b, l.archive.central[0].offset + 4, 0x031e); },
                    "version made by is 798"},
        ModuleFault{"directory_without_attribute",
                    [](std::string& b, const ModuleLayout& l)
                    { poke32(b, l.archive.central[1].offset + 38, 0); },
                    "entry 2 (\"com_tarvex_nexarcfvela/\") central header: external attributes "
                    "is 0"},
        ModuleFault{"folder_renamed_in_central_directory",
                    [](std::string& b, const ModuleLayout& l)
                    { b[l.archive.central[1].offset + 46] = 'C'; },
                    "name is \"Com_tarvex_nexarcfvela/\", expected \"com_tarvex_nexarcfvela/\""},
        ModuleFault{"manifest_data_corrupt",
                    [](std::string& b, const ModuleLayout& l)
                    {
                        // The middle of the compressed data. A changed byte there may break the
                        // deflate stream or merely yield other content, and the messages differ,
                        // so the expected text ends right after the entry's name.
                        const auto at =
                            l.archive.local[0].dataOffset + l.archive.central[0].compressedSize / 2;
                        // Exclusive-or with a non-zero value changes the byte whatever it was.
                        b[at] = static_cast<char>(b[at] ^ 0x55);
                    },
                    "entry 1 (\"com_tarvex_nexarcfvela/manifest.json\"): "},
        ModuleFault{"bytes_after_the_end_record",
                    [](std::string& b, const ModuleLayout&) { b += "trailing"; },
                    "8 bytes follow the end record"},
        ModuleFault{"truncated_end_record",
                    [](std::string& b, const ModuleLayout&) { b.resize(b.size() - 10); },
                    "no ZIP end-of-central-directory record"},
        ModuleFault{"no_archive",
                    [](std::string& b, const ModuleLayout& l) { b.resize(l.elf.imageEnd); },
                    "no resource archive follows the ELF image"},
        ModuleFault{"extra_export",
                    [](std::string& b, const ModuleLayout& l)
                    {
                        // Turn an imported function into a defined one.
                        const auto it =
                            std::find_if(l.elf.dynamicSymbols.begin(), l.elf.dynamicSymbols.end(),
                                         [](const auto& s) { return !s.defined() && s.type == 2; });
                        // Type 2 is a function. ASSERT_NE leaves only this lambda, but its failure
                        // is recorded and fails the case even though verify still runs afterwards.
                        ASSERT_NE(it, l.elf.dynamicSymbols.end());
                        // Borrows the section index of a genuine entry point, so the former import
                        // counts as defined in a section that exists. Its name is then an export
                        // beyond the permitted ones.
                        poke16(b, it->entryOffset + kSymSection,
                               l.symbol("NewInstance_nexa_rcf_vela_NexaVelaDaemon").sectionIndex);
                    },
                    "is not one of the three entry points"},
        ModuleFault{
            "weak_entry_point",
            [](std::string& b, const ModuleLayout& l)
            {
                // The info byte holds the binding in its upper four bits and the type in its lower
                // four: (2 << 4) | 2 = 0x22 is a weak function. Only the binding is wrong, so the
                // message must be about that and not about a missing symbol.
                b[l.symbol("DeleteInstance_nexa_rcf_vela_NexaVelaDaemon").entryOffset + kSymInfo] =
                    static_cast<char>((2 << 4) | 2);
            },
            "entry point \"DeleteInstance_nexa_rcf_vela_NexaVelaDaemon\" is weak, "
            "expected global"},
        ModuleFault{
            "hidden_entry_point",
            [](std::string& b, const ModuleLayout& l) {
                // Visibility 2 is hidden. The symbol stays defined and global in the table, so a
                // check of definition and binding alone would miss it.
                b[l.symbol("NewInstance_nexa_rcf_vela_NexaVelaDaemon").entryOffset + kSymOther] = 2;
            },
            "has visibility 2, expected default"},
        ModuleFault{
            "missing_context_setter",
            [](std::string& b, const ModuleLayout& l)
            {
                // Section index 0 makes the setter undefined while its name remains in the symbol
                // table. Finding the name is thus not enough for the verifier; the symbol has to
                // be defined.
                poke16(
                    b,
                    l.symbol("_us_set_bundle_context_instance_com_tarvex_nexarcfvela").entryOffset +
                        kSymSection,
                    0);
            },
            "entry point \"_us_set_bundle_context_instance_com_tarvex_nexarcfvela\" is "
            "not defined in the module"},
        ModuleFault{"not_elf", [](std::string& b, const ModuleLayout&) { b[1] = 'X'; },
                    "not an ELF file"},
        ModuleFault{"local_name_differs",
                    [](std::string& b, const ModuleLayout& l)
                    { b[l.archive.local[0].offset + 30] = 'C'; },
                    "local header: name is \"Com_tarvex_nexarcfvela/manifest.json\", the central "
                    "header says \"com_tarvex_nexarcfvela/manifest.json\": the framework refuses "
                    "the entry"},
        ModuleFault{"second_folder_without_manifest",
                    [](std::string& b, const ModuleLayout& l) {
                        // The folder entry is appended alone, so the archive has a second
                        // top-level folder with no manifest.json in it. The bundle's own entries
                        // are intact, and still the module as a whole is refused.
                        replaceArchive(b, l, withEntries({{"com_tarvex_other/", std::nullopt}}));
                    },
                    "the archive holds a folder \"com_tarvex_other\" that the framework refuses, "
                    "and the whole module with it: it has no manifest.json"},
        ModuleFault{"second_folder_without_a_name",
                    [](std::string& b, const ModuleLayout& l)
                    {
                        // Here the second folder does have a manifest, and it is valid JSON, but
                        // it only gives bundle.name. The key that counts is bundle.symbolic_name.
                        replaceArchive(b, l,
                                       withEntries({{"com_tarvex_other/manifest.json",
                                                     std::string(R"({"bundle.name": "x"})")},
                                                    {"com_tarvex_other/", std::nullopt}}));
                    },
                    "its manifest has no non-empty bundle.symbolic_name"},

        // What this machine's loader refuses first (the tests run on a 64-bit little-endian
        // machine that is no AArch64 machine, or on one, then x86-64 is the other machine).
        ModuleFault{"other_machine",
                    [](std::string& b, const ModuleLayout&)
                    { poke16(b, 18, bundlepack::readElfKind(b)->machine == 183 ? 62 : 183); },
                    "the module is built for 64-bit little-endian "},
        ModuleFault{"other_class", [](std::string& b, const ModuleLayout&) { b[4] = 1; },
                    "the module is built for 32-bit little-endian "},
        ModuleFault{"other_byte_order", [](std::string& b, const ModuleLayout&) { b[5] = 2; },
                    "the module is built for 64-bit big-endian "}));

// What the framework installs, as the real library does, although bundle-pack never writes it:
// verify passes and warns, saying how the framework takes it.
class VerifyWarns : public VerifyModule
{
};

TEST_P(VerifyWarns, PassesWithAWarningSayingHowTheFrameworkTakesIt)
{
    // Uses the same patching as the corruption cases; the difference lies only in the verdict
    // expected. Status 0, the warning prefix and the closing OK are all required, so a silent pass
    // fails as much as a refusal.
    const auto result = verifyPatched();
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_THAT(result.output, HasSubstr(copy() + ": warning: ")) << result.output;
    EXPECT_THAT(result.output, HasSubstr(GetParam().expected)) << result.output;
    EXPECT_THAT(result.output, HasSubstr("OK (")) << result.output;
}

// Apart from the gap and the manifest cases, the patches touch local headers only, at 4 version
// needed, 6 flags, 8 method, 10 time, 14 CRC, 18 and 22 the sizes. The central header stays
// correct, and that is the one the framework goes by, hence a warning and no fault. In the doubled
// archive the last copy is the one in use, and the first is left lying between it and the image.
INSTANTIATE_TEST_SUITE_P(
    FrameworkAccepts, VerifyWarns,
    ::testing::Values(
        ModuleFault{"bytes_between_image_and_archive",
                    [](std::string& b, const ModuleLayout& l)
                    { b.insert(l.elf.imageEnd, std::string(100, '\0')); },
                    "100 bytes lie between the end of the ELF image (offset "},
        ModuleFault{"archive_appended_twice",
                    [](std::string& b, const ModuleLayout& l) { b += b.substr(l.archive.start); },
                    "among them an earlier archive (appended twice?)"},
        ModuleFault{"local_data_descriptor_flag",
                    [](std::string& b, const ModuleLayout& l)
                    { poke16(b, l.archive.local[0].offset + 6, 0x0008); },
                    "entry 1 (\"com_tarvex_nexarcfvela/manifest.json\") local header: "
                    "general-purpose flags is 8 (0x8), expected 0 (the framework goes by the "
                    "central header)"},
        ModuleFault{"local_version_needed",
                    [](std::string& b, const ModuleLayout& l)
                    { poke16(b, l.archive.local[0].offset + 4, 10); },
                    "local header: version needed is 10"},
        ModuleFault{"local_method_stored",
                    [](std::string& b, const ModuleLayout& l)
                    { poke16(b, l.archive.local[0].offset + 8, 0); },
                    "local header: compression method is 0"},
        ModuleFault{"local_crc_and_sizes_zero",
                    [](std::string& b, const ModuleLayout& l)
                    {
                        // The CRC, the compressed size and the uncompressed size, each four bytes
                        // long. All three are zeroed, while the central header keeps the real
                        // values.
                        for (const std::uint64_t field : {14, 18, 22})
                        {
                            poke32(b, l.archive.local[0].offset + field, 0);
                        }
                    },
                    "local header: CRC-32 is 0"},
        ModuleFault{"local_time_differs",
                    [](std::string& b, const ModuleLayout& l)
                    { poke16(b, l.archive.local[1].offset + 10, 0); },
                    "differ from the central header's"},
        ModuleFault{"manifest_names_another_bundle",
                    [](std::string& b, const ModuleLayout& l)
                    {
                        nlohmann::json manifest =
                            bundlepack::parseManifest(readBytes(kManifest), kManifest);
                        // Only the manifest's own name changes. The entries are still written
                        // under the bundle's folder, which is the name that decides at
                        // installation, so the mismatch is worth no more than a warning.
                        manifest["bundle.symbolic_name"] = "com_tarvex_other";
                        replaceArchive(b, l, bundleEntries(manifest.dump(2)));
                    },
                    "manifest: bundle.symbolic_name is \"com_tarvex_other\", the folder is "
                    "\"com_tarvex_nexarcfvela\": the framework installs the bundle under the "
                    "folder's name"},
        ModuleFault{"symbolic_name_given_twice",
                    [](std::string& b, const ModuleLayout& l)
                    {
                        // Edited as text, because a parsed JSON object cannot hold the same key
                        // twice. The foreign name is inserted directly after the first brace and
                        // so comes before the real one.
                        std::string manifest = readBytes(kManifest);
                        manifest.insert(manifest.find('{') + 1,
                                        "\"bundle.symbolic_name\": \"com_tarvex_other\",");
                        replaceArchive(b, l, bundleEntries(manifest));
                    },
                    "manifest: key \"bundle.symbolic_name\" appears 2 times in the top level: the "
                    "framework keeps the first value"},
        ModuleFault{"second_bundle_folder",
                    [](std::string& b, const ModuleLayout& l)
                    {
                        // A complete second bundle, with a folder entry and a manifest naming it,
                        // so nothing about it is refused. The warning tells the reader that two
                        // bundles would be installed from one module.
                        replaceArchive(
                            b, l,
                            withEntries(
                                {{"com_tarvex_other/manifest.json",
                                  std::string(R"({"bundle.symbolic_name": "com_tarvex_other"})")},
                                 {"com_tarvex_other/", std::nullopt}}));
                    },
                    "the archive holds a second bundle, folder \"com_tarvex_other\": the "
                    "framework installs it beside this one"},
        ModuleFault{"second_bundle_folder_key_in_other_letter_case",
                    [](std::string& b, const ModuleLayout& l)
                    {
                        // The same second bundle with its key in capitals. It has to be recognised
                        // just the same, since manifest keys are matched without regard to letter
                        // case; otherwise this would count as a folder without a name.
                        replaceArchive(
                            b, l,
                            withEntries(
                                {{"com_tarvex_other/manifest.json",
                                  std::string(R"({"BUNDLE.SYMBOLIC_NAME": "com_tarvex_other"})")},
                                 {"com_tarvex_other/", std::nullopt}}));
                    },
                    "the archive holds a second bundle, folder \"com_tarvex_other\": the "
                    "framework installs it beside this one"},
        ModuleFault{"entry_in_no_folder",
                    [](std::string& b, const ModuleLayout& l) {
                        // A file at the top level belongs to no bundle folder. It is the third
                        // entry after the bundle's two, as the message says.
                        replaceArchive(b, l, withEntries({{"readme.txt", std::string("hello")}}));
                    },
                    "entry 3 (\"readme.txt\") lies in no folder"}));

TEST(ManifestRepeatedKeys, AreFoundInEveryObjectWhateverTheirLetterCase)
{
    // The order of the findings is fixed: the inner object closes first, so "k" and "K" in b/x/1,
    // the second element of the first x, are reported before the two x keys of b. Letter case is
    // ignored in the comparison.
    EXPECT_THAT(bundlepack::repeatedKeys(R"({"a": 1, "b": {"x": [1, {"k": 1, "K": 2}], "x": 2}})"),
                ::testing::ElementsAre(
                    HasSubstr("key \"k\" appears 2 times in b/x/1: the framework keeps the first"),
                    HasSubstr("key \"x\" appears 2 times in b:")));
    // The two objects in the list both have a key "c", but each has it once, so only "a" with "A"
    // is reported.
    EXPECT_THAT(bundlepack::repeatedKeys(R"({"a": 1, "A": 2, "b": [{"c": 1}, {"c": 1}]})"),
                ::testing::ElementsAre(HasSubstr("key \"a\" appears 2 times in the top level")));
    // Text that is not JSON gives an empty list and no exception; refusing it is the task of
    // parseManifest.
    EXPECT_THAT(bundlepack::repeatedKeys("{not json"), ::testing::IsEmpty());
}

// The manifest is read as the framework reads it: a repeated key keeps its first value.
TEST(ManifestRepeatedKeys, KeepTheirFirstValueWhenRead)
{
    // Traced by key: k stays 1 against K = 2 and the later k = 3. In o, a stays "x" and A is
    // dropped, and the second o = 4 is dropped too, although its type differs. The rule thus
    // applies inside nested objects and to whole values alike.
    const nlohmann::json manifest = bundlepack::parseManifest(
        R"({"k": 1, "K": 2, "k": 3, "o": {"a": "x", "A": "y"}, "o": 4})", "manifest");
    EXPECT_EQ(manifest, nlohmann::json::parse(R"({"k": 1, "o": {"a": "x"}})"));
}

// --- append and pack through the executable ------------------------------------------------

class AppendAndPack : public bundletest::ScratchFolder
{
protected:
    // A copy of the module without its archive, as the linker leaves it.
    std::string linkedModule()
    {
        // Cuts the built module at the end of its ELF image and stores it as linked.so. A further
        // call writes the same path again, so a caller that needs two modules has to rename the
        // first before asking for the second.
        std::string bytes = readBytes(kModule);
        bytes.resize(bundlepack::readElf(bytes, kModule).imageEnd);
        const std::string copy = path("linked.so");
        writeBytes(copy, bytes);
        return copy;
    }
};

TEST_F(AppendAndPack, AppendingAgainReplacesTheArchiveAndReproducesTheBuild)
{
    const std::string module = linkedModule();
    // Both runs get the same epoch. The entry times are part of the bytes, so with the clock in
    // play the comparison below could fail for that reason alone.
    const auto first = run(withEpoch("1700000000", appendCommand(module, kManifest)));
    ASSERT_EQ(first.status, 0) << first.output;
    // Taken between the two runs. If the second run stacked its archive behind the first, the file
    // would grow and differ from these bytes.
    const std::string once = readBytes(module);
    const auto second = run(withEpoch("1700000000", appendCommand(module, kManifest)));
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(readBytes(module), once) << "a second run must replace, not stack";

    const auto verified = run(quote(kBundlePack) + " verify " + quote(module));
    EXPECT_EQ(verified.status, 0) << verified.output;
    // The built module differs from this one at most in the entry times.
    EXPECT_EQ(readBytes(kModule).size(), once.size());
}

TEST_F(AppendAndPack, TwoPacksWithTheSameEpochAreByteIdentical)
{
    // Ends with the option and a blank, so that each run only adds its own output path. The path
    // is then the sole difference between a.zip and b.zip and must leave no trace in them.
    const std::string command = quote(kBundlePack) + " pack --manifest " + quote(kManifest) +
                                " --name " + kName + " --out ";
    ASSERT_EQ(run(withEpoch("1700000000", command + quote(path("a.zip")))).status, 0);
    ASSERT_EQ(run(withEpoch("1700000000", command + quote(path("b.zip")))).status, 0);
    // Another epoch with the same content. That the bytes now differ shows that the variable
    // really reaches the entry times.
    ASSERT_EQ(run(withEpoch("1800000000", command + quote(path("c.zip")))).status, 0);
    const std::string a = readBytes(path("a.zip"));
    EXPECT_EQ(a, readBytes(path("b.zip")));
    EXPECT_NE(a, readBytes(path("c.zip")));

    const auto archive = bundlepack::readArchive(a, "a.zip");
    EXPECT_EQ(bundlepack::describeDosDateTime(archive.central[0].modified), "2023-11-14 22:13:20");
    // With --archive the file is taken as a bare archive, so the absence of an ELF image in front
    // is no fault.
    const auto verified = run(quote(kBundlePack) + " verify --archive " + quote(path("a.zip")));
    EXPECT_EQ(verified.status, 0) << verified.output;
}

struct AppendRefusal
{
    // The case's name in test listings.
    const char* description;
    const char* manifest; // nullptr: the bundle's own manifest
    // Passed as --name; in most cases it is the bundle's real name, so that only the input under
    // test is wrong.
    const char* name;
    // The value of SOURCE_DATE_EPOCH for the run: "0" wherever the time is not what is being
    // tested.
    const char* epoch;
    const char* expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const AppendRefusal& c, std::ostream* out)
{
    *out << c.description;
}

class AppendRefuses : public AppendAndPack, public ::testing::WithParamInterface<AppendRefusal>
{
};

TEST_P(AppendRefuses, LeavesTheModuleUntouchedAndSaysWhy)
{
    const std::string module = linkedModule();
    // Kept for the last check: a refusal must come before the module is written to, leaving it
    // byte for byte as the linker made it.
    const std::string before = readBytes(module);
    std::string manifest = kManifest;
    // The parameter holds manifest text while appendCommand wants a path, so a case's own text is
    // first stored in the scratch folder. With a null pointer the path of the real manifest stays
    // in place.
    if (GetParam().manifest != nullptr)
    {
        manifest = path("manifest.json");
        writeBytes(manifest, GetParam().manifest);
    }
    const auto result =
        run(withEpoch(GetParam().epoch, appendCommand(module, manifest, GetParam().name)));
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_THAT(result.output, HasSubstr(GetParam().expected));
    EXPECT_EQ(readBytes(module), before);
}

// One input is wrong in each case: the manifest's syntax, its root, its name against --name, the
// name's form, or the epoch. The hyphen in "com-tarvex" matters because the bundle name also ends
// the name of the exported context setter, as in
// _us_set_bundle_context_instance_com_tarvex_nexarcfvela, and no C identifier can contain one.
INSTANTIATE_TEST_SUITE_P(
    Inputs, AppendRefuses,
    ::testing::Values(
        AppendRefusal{"not_json", "{\"bundle.symbolic_name\": ", "com_tarvex_nexarcfvela", "0",
                      "not valid JSON"},
        AppendRefusal{"root_not_object", "[]", "com_tarvex_nexarcfvela", "0",
                      "the JSON root must be an object"},
        AppendRefusal{"name_mismatch", "{\"bundle.symbolic_name\": \"other\"}",
                      "com_tarvex_nexarcfvela", "0", "\"bundle.symbolic_name\" is \"other\""},
        AppendRefusal{"name_not_identifier", nullptr, "com-tarvex", "0", "is not an identifier"},
        AppendRefusal{"bad_epoch", nullptr, "com_tarvex_nexarcfvela", "yesterday",
                      "SOURCE_DATE_EPOCH must be a decimal number"}));

// The test programs that carry a deliberately broken bundle are packed this way.
TEST_F(AppendAndPack, UncheckedAppendStoresAManifestThatNamesNoBundle)
{
    const std::string module = linkedModule();
    const std::string manifest = path("manifest.json");
    writeBytes(manifest, "{\"bundle.version\": \"1.0.0\"}");
    // The manifest has no bundle.symbolic_name, which --unchecked lets through. The folder in the
    // archive therefore takes its name from --name alone, as the entry names below confirm.
    const auto appended = run(appendCommand(module, manifest, "broken") + " --unchecked");
    ASSERT_EQ(appended.status, 0) << appended.output;
    const auto archive = bundlepack::readArchive(readBytes(module), module);
    ASSERT_EQ(archive.central.size(), 2u);
    EXPECT_EQ(archive.central[0].name, "broken/manifest.json");
    EXPECT_EQ(archive.central[1].name, "broken/");
}

TEST_F(AppendAndPack, RefusesAModuleThatIsNoSharedObject)
{
    const std::string module = path("text.so");
    // Nothing resembling an ELF header, so the end of the image, where the archive belongs, cannot
    // be determined. The file must keep its content after the refusal.
    writeBytes(module, "just text");
    const auto result = run(appendCommand(module, kManifest));
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_THAT(result.output, HasSubstr("not an ELF file"));
    EXPECT_EQ(readBytes(module), "just text");
}

TEST_F(AppendAndPack, AWrongManifestAppendedGetsCaughtByVerify)
{
    const std::string module = linkedModule();
    nlohmann::json manifest = bundlepack::parseManifest(readBytes(kManifest), kManifest);
    // Valid JSON under the right name, but not what this bundle needs. As the status 0 below
    // shows, append does not hold the manifest to the full set of rules; verify does, so a build
    // has to run it after append.
    component(manifest)["configuration-policy"] = "optional";
    writeBytes(path("manifest.json"), manifest.dump(2));
    ASSERT_EQ(run(appendCommand(module, path("manifest.json"))).status, 0);
    const auto result = run(quote(kBundlePack) + " verify " + quote(module));
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_THAT(result.output,
                HasSubstr("manifest: scr/components/0/configuration-policy: expected \"require\""));
}

// --- verify --name: a bundle of someone else's, packed by append ------------------------

struct OtherBundleCase
{
    // The case's name in test listings.
    const char* description;
    const char* arguments; // after "verify", files relative to the scratch folder
    // 0 for a pass, 1 for a fault found in the input, 2 for a wrong command line.
    int status;
    // Text the combined output must contain, whether the run passes or not.
    const char* expected;
};

// Names the case in test listings.
void PrintTo(const OtherBundleCase& c, std::ostream* out)
{
    *out << c.description;
}

// Another bundle's files: our linked module packed with a manifest of its own, the same module
// without an archive, and archives alone, one of them with a manifest naming a third bundle.
class VerifyOtherBundle : public AppendAndPack,
                          public ::testing::WithParamInterface<OtherBundleCase>
{
protected:
    void SetUp() override
    {
        // Comes first, since it makes the scratch folder that every path below lies in.
        AppendAndPack::SetUp();
        writeBytes(path("manifest.json"),
                   R"({"bundle.symbolic_name": "consumer_bundle", "bundle.activator": true})");
        // Names a bundle other than the folder it will be packed under; used for misnamed.zip
        // only.
        writeBytes(path("misnamed.json"), R"({"bundle.symbolic_name": "third_bundle"})");
        // The framework reads manifest keys whatever their letter case.
        writeBytes(path("cased.json"), R"({"Bundle.Symbolic_Name": "consumer_bundle"})");
        const std::string module = linkedModule();
        // Copied before append runs, so that unpacked.so stays without an archive.
        std::filesystem::copy_file(module, path("unpacked.so"));
        ASSERT_EQ(run(appendCommand(module, path("manifest.json"), "consumer_bundle")).status, 0);
        // Moves the packed module out of the way: linkedModule is called again right after and
        // would overwrite linked.so.
        std::filesystem::rename(module, path("packed.so"));
        const std::string cased = linkedModule();
        const auto appended = run(appendCommand(cased, path("cased.json"), "consumer_bundle"));
        ASSERT_EQ(appended.status, 0) << appended.output;
        std::filesystem::rename(cased, path("cased.so"));
        const std::string pack = quote(kBundlePack) + " pack --name consumer_bundle --out ";
        ASSERT_EQ(
            run(pack + quote(path("consumer.zip")) + " --manifest " + quote(path("manifest.json")))
                .status,
            0);
        const auto packed =
            run(pack + quote(path("cased.zip")) + " --manifest " + quote(path("cased.json")));
        ASSERT_EQ(packed.status, 0) << packed.output;
        // A manifest whose name disagrees with --name is refused by the normal checks, so this
        // archive can only be made with --unchecked.
        ASSERT_EQ(run(pack + quote(path("misnamed.zip")) + " --unchecked --manifest " +
                      quote(path("misnamed.json")))
                      .status,
                  0);
    }
};

TEST_P(VerifyOtherBundle, ChecksTheArchiveAndTheNameOnly)
{
    // Changes into the scratch folder first, so the cases can use bare file names and the messages
    // begin with them, as in "packed.so: OK". The path of the tool itself must therefore not be
    // relative to the folder the test started in.
    const auto result = run("cd " + quote(path("")) + " && " + quote(kBundlePack) + " verify " +
                            GetParam().arguments);
    EXPECT_EQ(result.status, GetParam().status) << result.output;
    EXPECT_THAT(result.output, HasSubstr(GetParam().expected)) << result.output;
}

// packed.so passes as consumer_bundle although its exports are still named after our bundle: with
// --name, the entry points and our manifest rules are left out. Without --name the same file is
// measured against our own name and fails. The key's letter case makes no difference, in a module
// or in a bare archive.
INSTANTIATE_TEST_SUITE_P(
    Cases, VerifyOtherBundle,
    ::testing::Values(
        OtherBundleCase{
            "packed_module", "--name consumer_bundle packed.so", 0,
            "packed.so: OK (the bundle's two entries, manifest names \"consumer_bundle\")"},
        OtherBundleCase{"archive_alone", "--name consumer_bundle --archive consumer.zip", 0,
                        "consumer.zip: OK"},
        OtherBundleCase{"checked_as_ours", "packed.so", 1,
                        "expected \"com_tarvex_nexarcfvela/manifest.json\""},
        OtherBundleCase{"wrong_name", "--name other_bundle packed.so", 1,
                        "name is \"consumer_bundle/manifest.json\", expected "
                        "\"other_bundle/manifest.json\""},
        OtherBundleCase{"key_in_other_letter_case", "--name consumer_bundle cased.so", 0,
                        "cased.so: OK (the bundle's two entries, manifest names "
                        "\"consumer_bundle\")"},
        OtherBundleCase{"key_in_other_letter_case_archive_alone",
                        "--name consumer_bundle --archive cased.zip", 0, "cased.zip: OK"},
        OtherBundleCase{"manifest_names_another", "--name consumer_bundle --archive misnamed.zip",
                        1,
                        "manifest: bundle.symbolic_name: expected \"consumer_bundle\", found "
                        "\"third_bundle\""},
        OtherBundleCase{"no_archive", "--name consumer_bundle unpacked.so", 1,
                        "no resource archive follows the ELF image"},
        OtherBundleCase{"name_not_identifier", "--name consumer-bundle packed.so", 1,
                        "is not an identifier"},
        OtherBundleCase{"name_without_value", "packed.so --name", 2, "--name needs a value"}));

// --- inputs that are no regular file of a sane size -----------------------------------------

struct InputRefusal
{
    // More than a label: inputPath searches it for "fifo", "folder", "sparse_module" or
    // "sparse_manifest" to decide what to create, and takes the device if it finds none of them.
    const char* description;
    const char* command; // "IN" stands for the input's path, "MANIFEST" for the bundle's manifest
    // What must follow the quoted input path and a blank in the output.
    const char* expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const InputRefusal& c, std::ostream* out)
{
    *out << c.description;
}

class InputIsRefusedBeforeItIsRead : public bundletest::ScratchFolder,
                                     public ::testing::WithParamInterface<InputRefusal>
{
protected:
    std::string inputPath(const std::string& description)
    {
        const std::string file = path("input");
        if (description.find("fifo") != std::string::npos)
        {
            // Opening a FIFO for reading blocks until a writer comes, and none ever does here, so
            // the tool has to look at the file's type first.
            EXPECT_EQ(::mkfifo(file.c_str(), 0600), 0);
        }
        else if (description.find("folder") != std::string::npos)
        {
            std::filesystem::create_directory(file);
        }
        else if (description.find("sparse_module") != std::string::npos)
        {
            // Holes cost no disk; reading them would cost the whole size in memory.
            writeBytes(file, "");
            // One byte over the limit, so the file is refused by its size alone.
            std::filesystem::resize_file(file, bundlepack::kMaxModuleSize + 1);
        }
        else if (description.find("sparse_manifest") != std::string::npos)
        {
            writeBytes(file, "");
            std::filesystem::resize_file(file, zipformat::kMaxManifestSize + 1);
        }
        else
        {
            // Reading this device never reaches an end. It belongs to the system, so nothing is
            // created in the scratch folder.
            return "/dev/zero";
        }
        return file;
    }
};

TEST_P(InputIsRefusedBeforeItIsRead, WithAnErrorNamingWhatItIs)
{
    const std::string input = inputPath(GetParam().description);
    // Each placeholder is replaced by an already quoted path. OUT names a file that does not exist
    // beforehand, both where it is the output of pack and where it stands for the module of
    // append.
    const std::string command = bundletest::withPlaceholders(
        GetParam().command,
        {{"IN", quote(input)}, {"MANIFEST", quote(kManifest)}, {"OUT", quote(path("out"))}});
    // A read without bound would not end: the timeout keeps a failure from hanging the test.
    const auto result = run("timeout -s KILL 10 " + quote(kBundlePack) + " " + command);
    // A run killed by the timeout ends with another status, 137, so a hang cannot be mistaken for
    // a refusal.
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_THAT(result.output, HasSubstr(velasupport::quoted(input) + " " + GetParam().expected))
        << result.output;
    // Refused input must not leave an output behind, not even an empty file. In the append case
    // this also shows that the missing module was not created.
    EXPECT_FALSE(std::filesystem::exists(path("out")));
}

// The sizes are each one more than their limit: 256 * 1024 * 1024 + 1 = 268435457 for a module and
// 1024 * 1024 + 1 = 1048577 for a manifest. The sparse manifest is packed with --unchecked, which
// lifts the content checks but not the size limit.
INSTANTIATE_TEST_SUITE_P(
    Inputs, InputIsRefusedBeforeItIsRead,
    ::testing::Values(
        InputRefusal{"verify_device", "verify IN", "is a character device, not a regular file"},
        InputRefusal{"verify_fifo", "verify IN", "is a FIFO, not a regular file"},
        InputRefusal{"verify_sparse_module", "verify IN",
                     "has 268435457 bytes, more than the limit"},
        InputRefusal{"verify_archive_folder", "verify --archive IN",
                     "is a folder, not a regular file"},
        InputRefusal{"verify_archive_fifo", "verify --archive IN", "is a FIFO, not a regular file"},
        InputRefusal{"pack_manifest_device",
                     "pack --manifest IN --name com_tarvex_nexarcfvela --out OUT",
                     "is a character device, not a regular file"},
        InputRefusal{"pack_manifest_fifo",
                     "pack --manifest IN --name com_tarvex_nexarcfvela --out OUT",
                     "is a FIFO, not a regular file"},
        InputRefusal{"pack_sparse_manifest",
                     "pack --manifest IN --name com_tarvex_nexarcfvela --out OUT --unchecked",
                     "has 1048577 bytes, more than the limit of 1048576"},
        InputRefusal{"append_manifest_device",
                     "append --module OUT --manifest IN --name com_tarvex_nexarcfvela",
                     "is a character device, not a regular file"},
        InputRefusal{"append_module_fifo",
                     "append --module IN --manifest MANIFEST --name com_tarvex_nexarcfvela",
                     "is a FIFO, not a regular file"},
        InputRefusal{"append_sparse_module",
                     "append --module IN --manifest MANIFEST --name com_tarvex_nexarcfvela",
                     "has 268435457 bytes, more than the limit"}));

TEST_F(AppendAndPack, LongInputIsQuotedCutInTheErrorLine)
{
    // 299 letters and a hyphen make 300 bytes. The offending character is the last one, beyond the
    // 200 that are shown, so the message has to state that the name was cut.
    const std::string name = std::string(299, 'n') + "-";
    const auto result = run(quote(kBundlePack) + " pack --manifest " + quote(kManifest) +
                            " --name " + name + " --out " + quote(path("out.zip")));
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_THAT(result.output, HasSubstr("bundle name \"" + std::string(200, 'n') +
                                         "\" (cut to the first 200 of 300 bytes) is not an "
                                         "identifier"));
    // Bounds the whole output, so the long name may not turn up in full anywhere else in it.
    EXPECT_LT(result.output.size(), 500u) << result.output;
}

TEST(BundlePackUsage, UnknownCommandsAndMissingOptionsAreUsageErrors)
{
    // No command, an unknown one, and commands that lack a required option or file. The last is
    // complete but gives --module twice, which must be an error rather than one value silently
    // winning.
    for (const std::string& arguments :
         {std::string(""), std::string("frobnicate"), std::string("append --module x"),
          std::string("pack --name n --out o"), std::string("verify"),
          std::string("append --module a --module b --manifest m --name n")})
    {
        const auto result = run(quote(kBundlePack) + " " + arguments);
        // Status 2 separates a wrong command line from input that was examined and refused, which
        // gives 1.
        EXPECT_EQ(result.status, 2) << arguments << ": " << result.output;
        EXPECT_THAT(result.output, HasSubstr("usage:")) << arguments;
    }
}

} // namespace
