// usResourceCompiler3 as a build runs it: the archive it writes (entries, order, fields), the
// manifests it merges, the archives it merges, the bundle files it appends to, and the command
// lines and inputs it refuses, with the library's exit statuses.
#include "ToolCommands.h"
#include "ZipFormat.h"
#include "ZipReader.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace
{

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using velatest::quote;
using velatest::readBytes;
using velatest::run;
using velatest::writeBytes;

const std::string kCompiler = VELA_RESOURCE_COMPILER;

// Keeps the order of the central directory, which the tests compare along with the names.
std::vector<std::string> entryNames(const bundlepack::Archive& archive)
{
    std::vector<std::string> names;
    for (const bundlepack::CentralHeader& header : archive.central)
    {
        names.push_back(header.name);
    }
    return names;
}

// The content of an entry, inflated.
std::string contentOf(const std::string& file, const bundlepack::Archive& archive,
                      const std::string& name)
{
    // The same index in `central` and `local` stands for the same entry: the data offset comes
    // from the local header, the size and method from the central one. `file` must be the very
    // bytes the archive was read from, because the offsets count from its start.
    for (std::size_t i = 0; i < archive.central.size(); ++i)
    {
        const bundlepack::CentralHeader& header = archive.central[i];
        if (header.name == name)
        {
            const std::string_view data =
                std::string_view(file).substr(archive.local[i].dataOffset, header.compressedSize);
            // Anything not stored is taken for raw deflate data, with the uncompressed size from
            // the header passed along.
            return header.method == zipformat::kMethodStored
                       ? std::string(data)
                       : bundlepack::inflateRaw(data, header.uncompressedSize);
        }
    }
    // Records a failure without ending the test, so the caller's comparison still runs, against an
    // empty string.
    ADD_FAILURE() << "no entry " << name;
    return {};
}

// A scratch folder holding resources, in which the tool runs as a build runs it.
class ResourceCompiler : public velatest::ScratchFolder
{
protected:
    void SetUp() override
    {
        ScratchFolder::SetUp();
        std::filesystem::create_directories(path("res/icons/small"));
        writeBytes(path("res/readme.txt"), "read me\n");
        writeBytes(path("res/icons/small/dot.txt"), std::string(5000, '.'));
        // Shares no key with extra.json, so the two can be merged, and of the two only this one
        // carries the symbolic name.
        writeBytes(path("res/manifest.json"),
                   R"({"bundle.symbolic_name": "demo", "bundle.activator": true})");
        writeBytes(path("extra.json"), R"({"custom": {"answer": 42}, "bundle.version": "1.2.3"})");
    }

    velatest::CommandResult compile(const std::string& arguments)
    {
        // The tool runs inside res, so inputs are named relative to it, while outputs and
        // extra.json lie one level up as "../". The fixed SOURCE_DATE_EPOCH keeps the clock out of
        // the archive. The arguments are not quoted, so that the shell splits them into words.
        return run("cd " + quote(path("res")) + " && SOURCE_DATE_EPOCH=1700000000 " +
                   quote(kCompiler) + " " + arguments);
    }

    bundlepack::Archive archiveAt(const std::string& file)
    {
        // The bytes are kept in the fixture because contentOf() needs them after this returns.
        // Each call overwrites them, so a test that compares two archives has to copy the first
        // one's bytes before reading the second.
        m_bytes = readBytes(file);
        return bundlepack::readArchive(m_bytes, file);
    }

    std::string m_bytes;
};

TEST_F(ResourceCompiler, AddsEachFileAfterTheFoldersAboveItInSortedOrder)
{
    const velatest::CommandResult result =
        compile("-o ../out.zip -n demo -r readme.txt ./icons/small/dot.txt manifest.json -r "
                "readme.txt");
    ASSERT_EQ(result.status, 0) << result.output;
    // Sorted, the inputs are icons/small/dot.txt, manifest.json and readme.txt. The first is
    // followed by the three folders above it; the other two need only demo/, which is there
    // already, so six entries result from four arguments.
    const bundlepack::Archive archive = archiveAt(path("out.zip"));
    // Each input once, in sorted order, with the folders that each file brings, "./" dropped.
    EXPECT_THAT(entryNames(archive),
                ElementsAre("demo/icons/small/dot.txt", "demo/", "demo/icons/", "demo/icons/small/",
                            "demo/manifest.json", "demo/readme.txt"));
    for (const bundlepack::CentralHeader& header : archive.central)
    {
        // A folder entry is recognised by the slash that ends its name. Folders are expected
        // stored and with the directory attribute, files deflated and without attributes, as no -c
        // is given.
        const bool folder = header.name.back() == '/';
        EXPECT_EQ(header.flags, zipformat::kFlagUtf8) << header.name;
        EXPECT_EQ(header.method, folder ? zipformat::kMethodStored : zipformat::kMethodDeflate)
            << header.name;
        EXPECT_EQ(header.externalAttributes, folder ? zipformat::kAttributeDirectory : 0u)
            << header.name;
    }
    EXPECT_EQ(contentOf(m_bytes, archive, "demo/icons/small/dot.txt"), std::string(5000, '.'));
    // The manifest added as a file is stored byte for byte.
    EXPECT_EQ(contentOf(m_bytes, archive, "demo/manifest.json"),
              readBytes(path("res/manifest.json")));
}

TEST_F(ResourceCompiler, LevelZeroStoresTheFiles)
{
    ASSERT_EQ(compile("-o ../out.zip -n demo -c 0 -r readme.txt").status, 0);
    const bundlepack::Archive archive = archiveAt(path("out.zip"));
    // The file and its folder demo/. The check has to be fatal, because the next lines index the
    // first entry.
    ASSERT_EQ(archive.central.size(), 2u);
    EXPECT_EQ(archive.central[0].method, zipformat::kMethodStored);
    EXPECT_EQ(contentOf(m_bytes, archive, "demo/readme.txt"), "read me\n");
}

TEST_F(ResourceCompiler, MergesManifestsIntoOneNamedByTheirSymbolicName)
{
    // No -n is given, so the folder name "demo" has to come from the merged manifests. It stands
    // in manifest.json, which is merged after ../extra.json although it is given first.
    ASSERT_EQ(compile("-o ../out.zip -m manifest.json ../extra.json").status, 0);
    const bundlepack::Archive archive = archiveAt(path("out.zip"));
    EXPECT_THAT(entryNames(archive), ElementsAre("demo/manifest.json", "demo/"));
    // Sorted by path ("../extra.json" first), each file's keys in its order, four spaces.
    EXPECT_EQ(contentOf(m_bytes, archive, "demo/manifest.json"),
              "{\n    \"custom\": {\n        \"answer\": 42\n    },\n    \"bundle.version\": "
              "\"1.2.3\",\n    \"bundle.symbolic_name\": \"demo\",\n    \"bundle.activator\": "
              "true\n}\n");
}

TEST_F(ResourceCompiler, MergesArchivesAsStoredAndTheirFoldersOnce)
{
    ASSERT_EQ(compile("-o ../first.zip -n demo -r readme.txt").status, 0);
    // Stored, while first.zip is deflated, so the merge below has to carry over both methods.
    ASSERT_EQ(compile("-o ../second.zip -n demo -c 0 -r icons/small/dot.txt").status, 0);
    // The archives are given in reverse of their sorted order, yet the entries of first.zip come
    // first in the result.
    ASSERT_EQ(compile("-o ../merged.zip -z ../second.zip ../first.zip").status, 0);
    const bundlepack::Archive first = archiveAt(path("first.zip"));
    const std::string firstBytes = m_bytes;
    const bundlepack::Archive merged = archiveAt(path("merged.zip"));
    // Two entries from first.zip and four from second.zip make five, because demo/ is in both and
    // is kept once.
    EXPECT_THAT(entryNames(merged),
                ElementsAre("demo/readme.txt", "demo/", "demo/icons/small/dot.txt", "demo/icons/",
                            "demo/icons/small/"));
    // A merged entry keeps its data as stored: deflated or not, the same bytes.
    EXPECT_EQ(std::string_view(m_bytes).substr(merged.local[0].dataOffset,
                                               merged.central[0].compressedSize),
              std::string_view(firstBytes)
                  .substr(first.local[0].dataOffset, first.central[0].compressedSize));
    // Index 2 is dot.txt. It stays stored although the merging run was not given -c 0, so the data
    // was not compressed again.
    EXPECT_EQ(merged.central[2].method, zipformat::kMethodStored);
    EXPECT_EQ(contentOf(m_bytes, merged, "demo/icons/small/dot.txt"), std::string(5000, '.'));
}

TEST_F(ResourceCompiler, AppendsToABundleFileAndReplacesWhatItAppendedBefore)
{
    // The running test program is an ELF file that is sure to be at hand, so it serves as the
    // bundle file.
    const std::string program = readBytes("/proc/self/exe");
    writeBytes(path("libdemo.so"), program);
    ASSERT_EQ(compile("-b ../libdemo.so -o ../out.zip -n demo -r readme.txt").status, 0);
    const std::string once = readBytes(path("libdemo.so"));
    // One run writes the archive to both places: the bundle file must hold the program's unchanged
    // bytes followed by exactly what out.zip holds.
    EXPECT_EQ(once, program + readBytes(path("out.zip")));
    // Appends the same archive a second time. If the earlier one were not replaced, the file would
    // grow by the size of out.zip.
    ASSERT_EQ(compile("-b ../libdemo.so -z ../out.zip").status, 0);
    EXPECT_EQ(readBytes(path("libdemo.so")), once);

    // A file that is no ELF file gets the archive after all of it.
    writeBytes(path("plain.bin"), "plain");
    ASSERT_EQ(compile("-b ../plain.bin -z ../out.zip").status, 0);
    EXPECT_EQ(readBytes(path("plain.bin")), "plain" + readBytes(path("out.zip")));
}

TEST_F(ResourceCompiler, WritesEqualBytesForEqualInputsAndEpoch)
{
    ASSERT_EQ(compile("-o ../a.zip -n demo -r readme.txt icons/small/dot.txt").status, 0);
    // The same files in the other order. Equal bytes depend on the tool sorting its inputs and on
    // the fixed epoch that compile() sets.
    ASSERT_EQ(compile("-o ../b.zip -n demo -r icons/small/dot.txt readme.txt").status, 0);
    EXPECT_EQ(readBytes(path("a.zip")), readBytes(path("b.zip")));
}

TEST_F(ResourceCompiler, PrintsItsUsageForHelp)
{
    const velatest::CommandResult result = compile("--help");
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.output, HasSubstr("--bundle-name"));
}

// A command line or input that is refused: the exit status and the message, and no output.
struct Refusal
{
    // Also becomes the last part of the test's name, so it must be unique in the list and consist
    // of letters, digits or underscores.
    std::string name;
    std::string arguments;
    // In the list below, 2 stands for manifests that do not parse, are no object or repeat a key,
    // and 1 for every other refusal.
    int status;
    // A part of the output to look for, not the whole of it.
    std::string message;
};

// GoogleTest finds this through argument-dependent lookup and shows the case's name in its
// messages instead of the bytes of the struct.
void PrintTo(const Refusal& refusal, std::ostream* out)
{
    *out << refusal.name;
}

// Adds faulty inputs to the good ones of ResourceCompiler. All of them are written for each case,
// so a new case needs only its arguments unless it wants another kind of fault.
class RefusedInput : public ResourceCompiler, public ::testing::WithParamInterface<Refusal>
{
protected:
    void SetUp() override
    {
        ResourceCompiler::SetUp();
        writeBytes(path("res/array.json"), "[1, 2]");
        writeBytes(path("res/broken.json"), "{\"a\": ");
        // Has a proper symbolic name, so that the repeated "k" is the only thing to refuse.
        writeBytes(path("res/twice.json"), R"({"bundle.symbolic_name": "demo", "k": 1, "k": 2})");
        writeBytes(path("res/other.json"), R"({"bundle.symbolic_name": "other"})");
        writeBytes(path("res/nameless.json"), R"({"bundle.activator": false})");
        writeBytes(path("res/numbered.json"), R"({"bundle.symbolic_name": 7})");
        writeBytes(path("res/corrupt.zip"), "PK not really");
        // Stored, so that a changed byte shows only in the CRC.
        ASSERT_EQ(compile("-o ../readme.zip -n demo -c 0 -r readme.txt").status, 0);
        std::string damaged = readBytes(path("readme.zip"));
        // Flips bits in the first content byte, which is sure to change it: the "r" of "read me",
        // 0x72, becomes 0x27. Sizes and headers stay valid, so the archive can still be read up to
        // the checksum test.
        damaged[bundlepack::readArchive(damaged, "readme.zip").local[0].dataOffset] ^= 0x55;
        // The damaged copy gets a file of its own, because FileMergedTwice merges the intact
        // ../readme.zip.
        writeBytes(path("res/damaged.zip"), damaged);
    }
};

TEST_P(RefusedInput, FailsWithTheLibrarysStatusAndWritesNothing)
{
    const velatest::CommandResult result = compile(GetParam().arguments);
    EXPECT_EQ(result.status, GetParam().status) << result.output;
    EXPECT_THAT(result.output, HasSubstr(GetParam().message));
    // The run in SetUp writes readme.zip, so an out.zip found here could only come from the
    // refused command.
    EXPECT_FALSE(std::filesystem::exists(path("out.zip")));
}

// Status and message together tell which check refused the input. Merging manifest.json with
// other.json fails with 2, since both hold bundle.symbolic_name; other.json alone with -n demo
// parses, and fails with 1 because the names differ. The lambda at the end names each test after
// its case instead of a number.
INSTANTIATE_TEST_SUITE_P(
    ResourceCompiler, RefusedInput,
    ::testing::Values(
        Refusal{"NoOutput", "-n demo -r readme.txt", 1, "At least one of the options"},
        Refusal{"FilesWithoutName", "-o ../out.zip -r readme.txt", 1,
                "If --res-add is provided, --bundle-name must be provided."},
        Refusal{"LevelOutOfRange", "-o ../out.zip -n demo -c 10 -r readme.txt", 1,
                "not in range [0 - 9]"},
        Refusal{"UnknownOption", "-o ../out.zip -n demo --bogus", 1, "unknown option"},
        Refusal{"StrayWord", "-o ../out.zip -n demo stray", 1, "unexpected argument"},
        Refusal{"OutputTwice", "-o ../out.zip -o ../out.zip -n demo", 1, "more than once"},
        Refusal{"AbsolutePath", "-o ../out.zip -n demo -r /etc/hostname", 1,
                "Relative path to resource file required"},
        Refusal{"PathOutsideTheFolder", "-o ../out.zip -n demo -r ../extra.json", 1,
                "lies outside the current folder"},
        Refusal{"FolderAsFile", "-o ../out.zip -n demo -r icons", 1, "not a regular file"},
        Refusal{"MissingFile", "-o ../out.zip -n demo -r missing.txt", 1, "missing.txt"},
        Refusal{"NameWithSlash", "-o ../out.zip -n de/mo -r readme.txt", 1, "no folder name"},
        Refusal{"NoArchive", "-o ../out.zip -z corrupt.zip", 1, "Could not initialize zip archive"},
        Refusal{"DamagedArchive", "-o ../out.zip -z damaged.zip", 1, "CRC"},
        Refusal{"FileMergedTwice", "-o ../out.zip -n demo -r readme.txt -z ../readme.zip", 1,
                "Found duplicate file with name \"demo/readme.txt\""},
        Refusal{"ManifestAsFileAndMerged",
                "-o ../out.zip -n demo -r manifest.json -m "
                "manifest.json",
                1, "A file already exists with the name \"demo/manifest.json\""},
        Refusal{"ManifestNoJson", "-o ../out.zip -m broken.json", 2, "JSON Parsing Error"},
        Refusal{"ManifestNoObject", "-o ../out.zip -m array.json", 2, "must be a JSON object"},
        Refusal{"ManifestKeyTwice", "-o ../out.zip -m twice.json", 2, "Duplicate key: \"k\""},
        Refusal{"ManifestsShareAKey", "-o ../out.zip -m manifest.json other.json", 2,
                "Duplicate key: \"bundle.symbolic_name\""},
        Refusal{"ManifestNamesAnother", "-o ../out.zip -n demo -m other.json", 1,
                "Bundle name in manifest \"other\" does not match"},
        Refusal{"ManifestWithoutName", "-o ../out.zip -m nameless.json", 1,
                "Bundle name is required"},
        Refusal{"ManifestNameNoString", "-o ../out.zip -n demo -m numbered.json", 1,
                "no framework installs the bundle"},
        // The library's tool reports success here and writes nothing.
        Refusal{"MissingBundleFile", "-b ../missing.so -n demo -r readme.txt", 1, "missing.so"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

} // namespace
