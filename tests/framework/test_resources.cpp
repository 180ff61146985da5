// A bundle's resources: the entries of its archive, found by path or by pattern, and read
// through a stream, for stored and deflated entries alike.
#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/BundleResource.h"
#include "cppmicroservices/BundleResourceStream.h"
#include "cppmicroservices/Framework.h"
#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/FrameworkFactory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <iterator>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using namespace cppmicroservices;

// The bundle "res" of this variant: see resourceArchive() in
// tests/support/testbundle/MakeVariants.cpp.
std::string const resourcesPath = std::string(FWTEST_VARIANTS_DIR) + "/resources.so";
// The expected content of data/text.txt. Twenty rounds of "hello\nworld\n" at 12 characters each
// give 240, the size that the lookup, metadata and seek tests expect, so changing the loop or the
// words means changing those numbers too.
std::string const text = []
{
    std::string t;
    for (int i = 0; i < 20; ++i)
    {
        t += "hello\nworld\n";
    }
    return t;
}();

// Gives each test its own running framework with the resource bundle installed. The bundle is
// never started here, so these tests show that an installed bundle already gives access to its
// resources.
class ResourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        framework.Start();
        // InstallBundles returns a vector; at(0) throws if it is empty, which fails the test here
        // instead of leaving an invalid bundle for later checks.
        bundle = framework.GetBundleContext().InstallBundles(resourcesPath).at(0);
    }
    void TearDown() override
    {
        framework.Stop();
        // Stop only begins the shutdown, so the wait lets it finish before the members are
        // destroyed. It is limited to ten seconds, and its result is not checked.
        framework.WaitForStop(std::chrono::seconds(10));
    }

    // Reduces resources to their full paths, keeping order and duplicates, so that a comparison
    // with a list of strings also checks the order.
    static std::vector<std::string> Paths(std::vector<BundleResource> const& resources)
    {
        std::vector<std::string> paths;
        for (auto const& r : resources)
        {
            paths.push_back(r.GetResourcePath());
        }
        return paths;
    }

    static std::string ReadAll(BundleResource const& resource, std::ios_base::openmode mode)
    {
        BundleResourceStream stream(resource, mode);
        // Stream buffer iterators take every character as it is. Formatted extraction would skip
        // white space and lose the newlines in text.txt. An empty or unreadable entry gives an
        // empty string.
        return std::string(std::istreambuf_iterator<char>(stream), {});
    }

    // Declared before the bundle, so it is destroyed after it. NewFramework only creates the
    // framework; SetUp starts it.
    Framework framework = FrameworkFactory().NewFramework();
    Bundle bundle;
};

// One GetResource call and the properties expected of its result. For an invalid resource the
// other expectations are the neutral values: an empty path, not a directory, size 0 and no
// children.
struct LookupCase
{
    char const* name;
    std::string path;
    bool valid;
    std::string resourcePath; // when valid
    bool isDir;
    int size;
    // Names relative to the resource, not full paths, in the order GetChildren returns them. A
    // directory keeps its trailing slash, as in "sub/".
    std::vector<std::string> children;
};

// GoogleTest finds this overload through the namespace of its argument, so it must stay beside the
// type. Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(LookupCase const& c, std::ostream* os)
{
    *os << c.name;
}

class ResourceLookupTest : public ResourceTest, public ::testing::WithParamInterface<LookupCase>
{
};

// The folder "implicit/" is absent although implicit/a.txt can be looked up: the archive has no
// entry for the folder itself, so it is not listed as a child.
std::vector<std::string> const rootChildren = {".hidden", "data/", "empty.txt", "manifest.json",
                                               "noext"};
std::vector<std::string> const dataChildren = {"archive.tar.gz", "stored.bin", "sub/", "text.txt"};

// A path is taken from the root with or without a leading slash, and repeated slashes collapse:
// "//data//text.txt" becomes "/data/text.txt". Lookup ignores case, but the resource keeps the
// spelling it was asked for. A directory is found only with its trailing slash, so "data/" is
// valid and "data" is not.
INSTANTIATE_TEST_SUITE_P(
    Paths, ResourceLookupTest,
    ::testing::Values(
        LookupCase{"empty_is_the_root", "", true, "/", true, 0, rootChildren},
        LookupCase{"slash_is_the_root", "/", true, "/", true, 0, rootChildren},
        LookupCase{"a_file", "data/text.txt", true, "/data/text.txt", false, 240, {}},
        LookupCase{"leading_slash", "/data/text.txt", true, "/data/text.txt", false, 240, {}},
        LookupCase{"doubled_slashes", "//data//text.txt", true, "/data/text.txt", false, 240, {}},
        LookupCase{"other_case", "/DATA/Text.TXT", true, "/DATA/Text.TXT", false, 240, {}},
        LookupCase{"a_directory", "data/", true, "/data/", true, 0, dataChildren},
        LookupCase{"a_nested_directory", "/data/sub/", true, "/data/sub/", true, 0, {"deep.txt"}},
        LookupCase{"an_empty_file", "empty.txt", true, "/empty.txt", false, 0, {}},
        LookupCase{"a_file_in_a_folder_without_entry",
                   "implicit/a.txt",
                   true,
                   "/implicit/a.txt",
                   false,
                   1,
                   {}},
        LookupCase{"a_directory_without_its_slash", "data", false, "", false, 0, {}},
        LookupCase{"a_folder_without_entry", "implicit/", false, "", false, 0, {}},
        LookupCase{"a_missing_file", "data/missing.txt", false, "", false, 0, {}},
        LookupCase{
            "dot_segments_are_not_resolved", "data/../data/text.txt", false, "", false, 0, {}},
        LookupCase{"the_bundle_directory_is_not_part_of_the_path",
                   "res/manifest.json",
                   false,
                   "",
                   false,
                   0,
                   {}}),
    [](auto const& info) { return std::string(info.param.name); });

TEST_P(ResourceLookupTest, FindsWhatTheArchiveHolds)
{
    LookupCase const& c = GetParam();
    BundleResource const r = bundle.GetResource(c.path);
    // An assertion rather than an expectation: if validity is already wrong, the checks below
    // would only repeat the same failure.
    ASSERT_EQ(r.IsValid(), c.valid);
    EXPECT_EQ(static_cast<bool>(r), c.valid);
    EXPECT_EQ(r.GetResourcePath(), c.resourcePath);
    EXPECT_EQ(r.IsDir(), c.isDir);
    EXPECT_EQ(r.IsFile(), !c.isDir); // an invalid resource counts as a file
    EXPECT_EQ(r.GetSize(), c.size);
    EXPECT_EQ(r.GetChildren(), c.children);
    std::vector<std::string> childPaths;
    for (auto const& child : c.children)
    {
        // Plain concatenation works because a directory's resource path ends in a slash: "/data/"
        // and "sub/" give "/data/sub/". For files and invalid resources the loop does not run, so
        // no child resources are expected.
        childPaths.push_back(c.resourcePath + child);
    }
    EXPECT_EQ(Paths(r.GetChildResources()), childPaths);
}

// One path and the parts its name splits into. The base name ends at the first dot and the
// complete one at the last; the suffix starts after the last dot and the complete one after the
// first.
struct NameCase
{
    char const* name;
    std::string path;
    std::string fileName, directory, baseName, completeBaseName, suffix, completeSuffix;
};

void PrintTo(NameCase const& c, std::ostream* os)
{
    *os << c.name;
}

class ResourceNameTest : public ResourceTest, public ::testing::WithParamInterface<NameCase>
{
};

// For "archive.tar.gz" the first dot gives "archive" and "tar.gz", the last dot "archive.tar" and
// "gz". In ".hidden" the only dot comes first, so both base names are empty. A directory has no
// file name, since nothing follows its last slash; its whole path is the directory part.
INSTANTIATE_TEST_SUITE_P(
    Names, ResourceNameTest,
    ::testing::Values(NameCase{"two_suffixes", "data/archive.tar.gz", "archive.tar.gz", "/data/",
                               "archive", "archive.tar", "gz", "tar.gz"},
                      NameCase{"one_suffix", "data/sub/deep.txt", "deep.txt", "/data/sub/", "deep",
                               "deep", "txt", "txt"},
                      NameCase{"no_suffix", "noext", "noext", "/", "noext", "noext", "", ""},
                      NameCase{"only_a_suffix", ".hidden", ".hidden", "/", "", "", "hidden",
                               "hidden"},
                      NameCase{"a_directory", "data/sub/", "", "/data/sub/", "", "", "", ""},
                      NameCase{"the_root", "/", "", "/", "", "", "", ""},
                      NameCase{"an_invalid_resource", "missing", "", "", "", "", "", ""}),
    [](auto const& info) { return std::string(info.param.name); });

TEST_P(ResourceNameTest, SplitsThePath)
{
    NameCase const& c = GetParam();
    BundleResource const r = bundle.GetResource(c.path);
    EXPECT_EQ(r.GetName(), c.fileName);
    EXPECT_EQ(r.GetPath(), c.directory);
    EXPECT_EQ(r.GetBaseName(), c.baseName);
    EXPECT_EQ(r.GetCompleteBaseName(), c.completeBaseName);
    EXPECT_EQ(r.GetSuffix(), c.suffix);
    EXPECT_EQ(r.GetCompleteSuffix(), c.completeSuffix);
    // Streaming a resource writes its full path, which for the invalid case is an empty string.
    std::ostringstream streamed;
    streamed << r;
    EXPECT_EQ(streamed.str(), r.GetResourcePath());
}

TEST_F(ResourceTest, GivesTheEntrysSizesChecksumAndTime)
{
    std::tm written{};
    written.tm_year = 2021 - 1900;
    // Months count from zero, so 2 is March.
    written.tm_mon = 2;
    written.tm_mday = 4;
    written.tm_hour = 5;
    written.tm_min = 6;
    // An even number on purpose of the format: ZIP's basic time field counts in steps of two
    // seconds, so an odd second could not come back unchanged.
    written.tm_sec = 8;
    // A negative value lets mktime work out whether daylight saving time applies. A fixed 0 or 1
    // could shift the result by an hour in some time zones.
    written.tm_isdst = -1;
    time_t const modified = std::mktime(&written); // the archive's times are local

    BundleResource const deflated = bundle.GetResource("data/text.txt");
    EXPECT_EQ(deflated.GetSize(), 240);
    // Only the relation is checked, since the exact compressed size depends on the compressor.
    // Twenty equal rounds of text are sure to shrink.
    EXPECT_LT(deflated.GetCompressedSize(), deflated.GetSize());
    EXPECT_EQ(deflated.GetCrc32(), 1721601203u);
    EXPECT_EQ(deflated.GetLastModified(), modified);

    BundleResource const stored = bundle.GetResource("data/stored.bin");
    EXPECT_EQ(stored.GetSize(), 256);
    // A stored entry is not compressed, so both sizes are the plain 256 bytes.
    EXPECT_EQ(stored.GetCompressedSize(), 256);
    EXPECT_EQ(stored.GetCrc32(), 688229491u);

    BundleResource const directory = bundle.GetResource("data/");
    EXPECT_EQ(directory.GetSize(), 0);
    // A directory entry has no data, and the CRC-32 of no bytes is 0.
    EXPECT_EQ(directory.GetCrc32(), 0u);
    EXPECT_EQ(directory.GetLastModified(), modified);

    // A default-constructed resource is invalid. Its getters return zeros instead of throwing, so
    // callers may read them without checking IsValid first.
    BundleResource const invalid;
    EXPECT_EQ(invalid.GetSize(), 0);
    EXPECT_EQ(invalid.GetCompressedSize(), 0);
    EXPECT_EQ(invalid.GetLastModified(), 0);
    EXPECT_EQ(invalid.GetCrc32(), 0u);
}

TEST_F(ResourceTest, ComparesByBundleAndPath)
{
    BundleResource const a = bundle.GetResource("data/text.txt");
    EXPECT_EQ(a, bundle.GetResource("/data/text.txt"));
    // Equal resources must hash alike, or unordered containers would treat two spellings of one
    // path as different keys.
    EXPECT_EQ(std::hash<BundleResource>()(a),
              std::hash<BundleResource>()(bundle.GetResource("/data/text.txt")));
    EXPECT_NE(a, bundle.GetResource("data/stored.bin"));
    // Within one bundle the order follows the path: "/data/stored.bin" sorts before
    // "/data/text.txt" because 's' comes before 't'. Both directions are checked.
    EXPECT_FALSE(a < bundle.GetResource("data/stored.bin"));
    EXPECT_TRUE(bundle.GetResource("data/stored.bin") < a);
    EXPECT_EQ(BundleResource(), BundleResource());
    // A failed lookup gives a resource equal to a default-constructed one, although it came from a
    // real bundle.
    EXPECT_EQ(BundleResource(), bundle.GetResource("missing"));
    EXPECT_NE(BundleResource(), a);
    BundleResource copy;
    copy = a;
    EXPECT_EQ(copy, a);
}

// One FindResources call: the directory to start in, the pattern for entry names, whether to go
// below that directory, and the full paths expected in order.
struct FindCase
{
    char const* name;
    std::string path;
    std::string pattern;
    bool recurse;
    std::vector<std::string> found;
};

void PrintTo(FindCase const& c, std::ostream* os)
{
    *os << c.name;
}

class ResourceFindTest : public ResourceTest, public ::testing::WithParamInterface<FindCase>
{
};

// The result of a full walk, in order. The contents of "/data/sub/" precede it, and "/data/"
// follows everything inside it. "/implicit/a.txt" is missing because the walk never reaches its
// folder.
std::vector<std::string> const everything = {"/.hidden",         "/data/archive.tar.gz",
                                             "/data/stored.bin", "/data/sub/deep.txt",
                                             "/data/sub/",       "/data/text.txt",
                                             "/data/",           "/empty.txt",
                                             "/manifest.json",   "/noext"};

// Patterns are tested against an entry's own name, not its path: "*ta*" finds "/data/" but not
// "/data/text.txt". Directories are entered even when their names do not match, so "*.txt" reaches
// deep.txt. "*e*e*" needs two separate e's, which only "deep.txt" has. Unlike GetResource, the
// search accepts "data" without its slash, and its patterns respect case.
INSTANTIATE_TEST_SUITE_P(
    Patterns, ResourceFindTest,
    ::testing::Values(
        FindCase{"the_root_s_entries",
                 "",
                 "",
                 false,
                 {"/.hidden", "/data/", "/empty.txt", "/manifest.json", "/noext"}},
        FindCase{"a_star_is_all",
                 "/",
                 "*",
                 false,
                 {"/.hidden", "/data/", "/empty.txt", "/manifest.json", "/noext"}},
        // A directory comes after its contents; a folder without its entry is not walked.
        FindCase{"everything_below_the_root", "/", "", true, everything},
        FindCase{"two_stars_are_all", "", "**", true, everything},
        FindCase{"a_directory_without_its_slash",
                 "data",
                 "",
                 false,
                 {"/data/archive.tar.gz", "/data/stored.bin", "/data/sub/", "/data/text.txt"}},
        FindCase{"a_directory_with_slashes",
                 "/data/",
                 "",
                 true,
                 {"/data/archive.tar.gz", "/data/stored.bin", "/data/sub/deep.txt", "/data/sub/",
                  "/data/text.txt"}},
        FindCase{
            "a_suffix", "/", "*.txt", true, {"/data/sub/deep.txt", "/data/text.txt", "/empty.txt"}},
        FindCase{"a_suffix_here_only", "/", "*.txt", false, {"/empty.txt"}},
        // The parts between stars occur anywhere in the name, in order: nothing anchors them.
        FindCase{"a_part_is_not_anchored_at_the_start",
                 "data/",
                 "t*",
                 false,
                 {"/data/archive.tar.gz", "/data/stored.bin", "/data/text.txt"}},
        FindCase{"a_part_is_not_anchored_at_the_end",
                 "/",
                 "*.t",
                 true,
                 {"/data/archive.tar.gz", "/data/sub/deep.txt", "/data/text.txt", "/empty.txt"}},
        FindCase{"no_star_is_a_substring", "/", "ext", true, {"/data/text.txt", "/noext"}},
        FindCase{"parts_in_order", "/", "*e*e*", true, {"/data/sub/deep.txt"}},
        FindCase{"a_directory_matches_by_its_name",
                 "/",
                 "*ta*",
                 true,
                 {"/data/archive.tar.gz", "/data/"}},
        FindCase{"case_matters", "/", "*.TXT", true, {}},
        FindCase{"a_file_is_no_directory", "data/text.txt", "", true, {}},
        FindCase{"a_missing_directory", "missing/", "", true, {}},
        FindCase{"a_folder_without_entry", "implicit", "", true, {}}),
    [](auto const& info) { return std::string(info.param.name); });

TEST_P(ResourceFindTest, ListsTheMatchingEntries)
{
    FindCase const& c = GetParam();
    // Vector equality makes order and duplicates count, so a search that returns the right entries
    // in another order fails.
    EXPECT_EQ(Paths(bundle.FindResources(c.path, c.pattern, c.recurse)), c.found);
}

struct ReadCase
{
    char const* name;
    std::string path;
    std::ios_base::openmode mode;
    std::string content;
};

void PrintTo(ReadCase const& c, std::ostream* os)
{
    *os << c.name;
}

class ResourceReadTest : public ResourceTest, public ::testing::WithParamInterface<ReadCase>
{
};

// Every byte value once, in ascending order. It includes zero, carriage return and newline, so a
// reader that stops at a null byte or translates line ends would be noticed.
std::string const allBytes = []
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
    {
        bytes.push_back(static_cast<char>(i));
    }
    return bytes;
}();

// The stored bytes are read with and without the binary flag and must be identical both times.
// Directories and invalid resources act as empty streams, so reading them needs no special case.
INSTANTIATE_TEST_SUITE_P(
    Entries, ResourceReadTest,
    ::testing::Values(ReadCase{"deflated_binary", "data/text.txt", std::ios_base::binary, text},
                      ReadCase{"deflated_text", "data/sub/deep.txt", std::ios_base::in, "deep"},
                      ReadCase{"stored_binary", "data/stored.bin",
                               std::ios_base::in | std::ios_base::binary, allBytes},
                      ReadCase{"stored_text", "data/stored.bin", std::ios_base::in, allBytes},
                      ReadCase{"empty", "empty.txt", std::ios_base::binary, ""},
                      ReadCase{"a_directory_reads_nothing", "data/", std::ios_base::in, ""},
                      ReadCase{"an_invalid_resource_reads_nothing", "missing", std::ios_base::in,
                               ""}),
    [](auto const& info) { return std::string(info.param.name); });

TEST_P(ResourceReadTest, ReadsTheEntrysBytes)
{
    ReadCase const& c = GetParam();
    EXPECT_EQ(ReadAll(bundle.GetResource(c.path), c.mode), c.content);
}

TEST_F(ResourceTest, AStreamSeeksAndReadsLines)
{
    // The resource passed in is a temporary that is gone after this statement, yet the stream is
    // used to the end of the test.
    BundleResourceStream stream(bundle.GetResource("data/text.txt"), std::ios_base::binary);
    std::string line;
    ASSERT_TRUE(std::getline(stream, line));
    EXPECT_EQ(line, "hello");
    // getline drops the newline from the line but still consumes it: five letters and the newline
    // put the position at 6.
    EXPECT_EQ(stream.tellg(), 6);
    stream.seekg(0, std::ios_base::end);
    EXPECT_EQ(stream.tellg(), 240);
    // Six characters before the end is position 234, the start of the last "world\n".
    stream.seekg(-6, std::ios_base::end);
    ASSERT_TRUE(std::getline(stream, line));
    EXPECT_EQ(line, "world");
    // Resets any state flags left by the reads, since seekg does nothing on a stream marked as
    // failed.
    stream.clear();
    stream.seekg(3);
    // Position 3 is the second 'l' of "hello". After unget the same character must be read again
    // from the same position.
    EXPECT_EQ(stream.get(), 'l');
    stream.unget();
    EXPECT_EQ(stream.tellg(), 3);
    EXPECT_EQ(stream.get(), 'l');
}

TEST_F(ResourceTest, AResourceOutlivesItsUninstalledBundle)
{
    // Taken before the uninstall: a resource already held stays valid and readable, while new
    // lookups through the bundle throw.
    BundleResource const kept = bundle.GetResource("data/text.txt");
    bundle.Uninstall();
    EXPECT_TRUE(kept.IsValid());
    EXPECT_EQ(ReadAll(kept, std::ios_base::binary), text);
    // EXPECT_THROW also accepts derived types, so any kind of std::logic_error passes here.
    EXPECT_THROW(bundle.GetResource("data/text.txt"), std::logic_error);
    EXPECT_THROW(bundle.FindResources("", "", true), std::logic_error);
}

// The framework is itself a bundle, but one without resources, so it answers with an invalid
// resource and an empty list. A default-constructed Bundle refers to no bundle at all, and the
// same calls throw.
TEST_F(ResourceTest, TheSystemBundleAndAnInvalidBundleHaveNone)
{
    EXPECT_FALSE(framework.GetResource("/").IsValid());
    EXPECT_TRUE(framework.FindResources("/", "", true).empty());
    EXPECT_THROW(Bundle().GetResource("/"), std::invalid_argument);
    EXPECT_THROW(Bundle().FindResources("/", "", true), std::invalid_argument);
}

} // namespace
