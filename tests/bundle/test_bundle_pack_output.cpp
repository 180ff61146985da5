// bundle-pack's outputs: the paths pack and append refuse to replace, an output that is one of
// the inputs, and write errors on the archive, the module and the standard streams. Nodes other
// than regular files are made by the tests in their scratch folder, never taken from /dev.
#include "BundleTestSupport.h"

#include "ElfReader.h"
#include "QuotedInput.h"

#include <gmock/gmock.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <tuple>
#include <vector>

namespace
{

using bundletest::kBundlePack;
using bundletest::kManifest;
using bundletest::kModule;
using bundletest::quote;
using bundletest::readBytes;
using bundletest::run;
using bundletest::writeBytes;
using ::testing::HasSubstr;

// Both paths go through quote because the command line is read by a shell, while the bundle name
// is inserted as it is and so has to stay a plain word.
std::string packCommand(const std::string& manifest, const std::string& out)
{
    return quote(kBundlePack) + " pack --manifest " + quote(manifest) + " --name " +
           bundletest::kBundleName + " --out " + quote(out);
}

std::string appendCommand(const std::string& module)
{
    return bundletest::appendCommand(module, kManifest);
}

// Counts line ends, so a last line without one adds nothing: "a\nb" gives 1 and "a" gives 0. Tests
// that expect 1 therefore also require the message to end with a newline.
std::size_t lineCount(const std::string& output)
{
    return static_cast<std::size_t>(std::count(output.begin(), output.end(), '\n'));
}

// What tells that a path was left alone: the kind of node, which inode it is, the device it
// stands for, where a link points.
struct NodeState
{
    // Holds the type bits as well as the permissions, so a node swapped for another kind and a
    // changed permission both show.
    mode_t mode = 0;
    // A file put in place by renaming another over it has a different inode even when its bytes
    // are equal, which a comparison of contents would miss.
    ino_t inode = 0;
    dev_t represents = 0;
    // Stays empty for a node that is no symbolic link.
    std::string linkTarget;

    // A field added to the struct has to be added to both ties, in the same position, or a change
    // in it goes unnoticed.
    bool operator==(const NodeState& other) const
    {
        return std::tie(mode, inode, represents, linkTarget) ==
               std::tie(other.mode, other.inode, other.represents, other.linkTarget);
    }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NodeState. The mode is printed in octal and the stream is then set back to decimal for the
// inode: a FIFO with permissions 0600 shows as "mode 10600".
void PrintTo(const NodeState& state, std::ostream* out)
{
    *out << "mode " << std::oct << state.mode << std::dec << ", inode " << state.inode
         << ", device " << major(state.represents) << "," << minor(state.represents)
         << (state.linkTarget.empty() ? "" : ", link to " + state.linkTarget);
}

NodeState stateOf(const std::string& path)
{
    struct stat info
    {
    };
    // lstat describes the link itself. stat would follow it, reporting the target instead, and
    // would fail on a dangling link. A failure here is recorded without ending the function, which
    // goes on with the zeroed info.
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path << ": " << std::strerror(errno);
    NodeState state{info.st_mode, info.st_ino, info.st_rdev, ""};
    // read_symlink throws for anything that is not a symbolic link, so it is called only for one.
    // It returns the stored text, whether or not the target exists.
    if (S_ISLNK(info.st_mode))
    {
        state.linkTarget = std::filesystem::read_symlink(path).string();
    }
    return state;
}

class Scratch : public bundletest::ScratchFolder
{
protected:
    // The names in the scratch folder: a temporary file left behind shows here.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path("")))
        {
            names.push_back(entry.path().filename().string());
        }
        // Directory iteration has no fixed order, so the names are sorted to let two listings be
        // compared with ==.
        std::sort(names.begin(), names.end());
        return names;
    }

    // A copy of the bundle's manifest that the test may name in any way.
    std::string manifestCopy()
    {
        const std::string copy = path("manifest.json");
        writeBytes(copy, readBytes(kManifest));
        return copy;
    }
};

// --- an output path that names no regular file ----------------------------------------------

enum class Node
{
    Fifo,
    Folder,
    Socket,
    CharacterDevice,
    BlockDevice,
    LinkToAFile,
    // A program that opened this path with creation allowed would make the missing target in the
    // scratch folder, where the comparison of entries() shows it.
    DanglingLink,
};

struct NodeCase
{
    const char* description;
    Node node;
    // The text that must follow the quoted output path and one space in the message.
    const char* expected;
};

void PrintTo(const NodeCase& c, std::ostream* out)
{
    *out << c.description;
}

// A case whose node cannot be made for lack of rights is skipped with the reason from make().
// Other problems in making it are recorded as test failures, and the test checks for those before
// it runs the command.
class OutputNode : public Scratch, public ::testing::WithParamInterface<NodeCase>
{
protected:
    // Makes the case's node at `node`. Returns why this user cannot, or nothing once it is made.
    std::string make(const std::string& node)
    {
        switch (GetParam().node)
        {
        case Node::Fifo:
            EXPECT_EQ(::mkfifo(node.c_str(), 0600), 0) << std::strerror(errno);
            break;
        case Node::Folder:
            std::filesystem::create_directory(node);
            break;
        case Node::Socket:
            bindSocket(node);
            break;
        case Node::CharacterDevice:
            // The numbers of /dev/null and of the first loop device; the node is only a name.
            return makeDevice(node, S_IFCHR, makedev(1, 3));
        case Node::BlockDevice:
            return makeDevice(node, S_IFBLK, makedev(7, 0));
        case Node::LinkToAFile:
            writeBytes(path("target"), "the file the link names");
            // The link text is relative and resolves from the link's own folder, so it names the
            // "target" file written just above.
            EXPECT_EQ(::symlink("target", node.c_str()), 0) << std::strerror(errno);
            break;
        case Node::DanglingLink:
            EXPECT_EQ(::symlink("nothing-here", node.c_str()), 0) << std::strerror(errno);
            break;
        }
        return "";
    }

private:
    static void bindSocket(const std::string& node)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path needs room for its terminating zero as well, hence strictly less: with the 108
        // bytes of sun_path on Linux, 107 characters fit and 108 do not. A failed ASSERT leaves
        // only this function, so the caller has to look at HasFailure().
        ASSERT_LT(node.size(), sizeof address.sun_path) << node;
        std::memcpy(address.sun_path, node.c_str(), node.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        // Binding is what creates the socket node in the file system, and the node stays there
        // after the descriptor is closed. EXPECT rather than ASSERT lets a failed bind still reach
        // the close.
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
            << std::strerror(errno);
        ::close(fd);
    }

    static std::string makeDevice(const std::string& node, mode_t kind, dev_t device)
    {
        // Without root the case is skipped rather than failed, since making device nodes is a
        // privileged operation.
        if (::geteuid() != 0)
        {
            return "needs root, to make a scratch device node (mknod)";
        }
        // Even root can be refused, for example in a container without the needed capability, so
        // this too is returned as a reason to skip.
        if (::mknod(node.c_str(), kind | 0600, device) != 0)
        {
            return "mknod is refused here: " + std::string(std::strerror(errno));
        }
        return "";
    }
};

TEST_P(OutputNode, IsRefusedWithOneLineAndLeftAsItWas)
{
    const std::string out = path("out.zip");
    const std::string cannot = make(out);
    if (!cannot.empty())
    {
        GTEST_SKIP() << cannot;
    }
    // make() returns an empty string even when one of its EXPECT or ASSERT checks failed, so the
    // test stops here instead of running the command against a node that may not exist.
    ASSERT_FALSE(HasFailure());
    // Both snapshots are taken once the node exists and before the command runs, so any later
    // difference comes from the command.
    const NodeState before = stateOf(out);
    const auto names = entries();

    const auto result = run(packCommand(kManifest, out));
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_EQ(lineCount(result.output), 1u) << result.output;
    EXPECT_THAT(result.output, HasSubstr(velasupport::quoted(out) + " " + GetParam().expected))
        << result.output;
    EXPECT_EQ(stateOf(out), before);
    EXPECT_EQ(entries(), names) << "a temporary file was left behind";
    // The state of the link says nothing about the bytes behind it, so a write that went through
    // the link is looked for in the target itself.
    if (GetParam().node == Node::LinkToAFile)
    {
        EXPECT_EQ(readBytes(path("target")), "the file the link names");
    }
}

// A new kind needs a value in Node, a case in make() and a line here. The wording is the same for
// both link cases, whether or not the target exists.
INSTANTIATE_TEST_SUITE_P(
    Kinds, OutputNode,
    ::testing::Values(
        NodeCase{"fifo", Node::Fifo, "is a FIFO, not a regular file"},
        NodeCase{"folder", Node::Folder, "is a folder, not a regular file"},
        NodeCase{"socket", Node::Socket, "is a socket, not a regular file"},
        NodeCase{"character_device", Node::CharacterDevice,
                 "is a character device, not a regular file"},
        NodeCase{"block_device", Node::BlockDevice, "is a block device, not a regular file"},
        NodeCase{"link_to_a_file", Node::LinkToAFile, "is a symbolic link, not a regular file"},
        NodeCase{"dangling_link", Node::DanglingLink, "is a symbolic link, not a regular file"}));

// The module behind the link is a complete, valid one, so the link is the only ground for refusal.
// Afterwards both the module's bytes and the link's text are checked, as a replaced link would
// leave the module itself intact.
TEST_F(Scratch, AppendThroughALinkToTheModuleIsRefused)
{
    std::string module = readBytes(kModule);
    writeBytes(path("module.so"), module);
    ASSERT_EQ(::symlink("module.so", path("link.so").c_str()), 0);

    const auto result = run(appendCommand(path("link.so")));
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_EQ(lineCount(result.output), 1u) << result.output;
    EXPECT_THAT(result.output, HasSubstr(velasupport::quoted(path("link.so")) +
                                         " is a symbolic link, not a regular file"));
    EXPECT_EQ(readBytes(path("module.so")), module);
    EXPECT_EQ(std::filesystem::read_symlink(path("link.so")), "module.so");
}

// --- an output that is one of the inputs ----------------------------------------------------

enum class Naming
{
    SamePath,
    OtherSpelling,
    // Two directory entries for one inode: neither comparing path texts nor resolving links shows
    // them to be the same file.
    HardLink,
    ManifestThroughALink,
};

struct SameFileCase
{
    const char* description;
    Naming naming;
};

void PrintTo(const SameFileCase& c, std::ostream* out)
{
    *out << c.description;
}

// In each case the output is a regular file, so the refusal has to come from its identity with the
// manifest and not from its kind.
class OutputIsAnInput : public Scratch, public ::testing::WithParamInterface<SameFileCase>
{
};

TEST_P(OutputIsAnInput, IsRefusedWithOneLineAndTheManifestKept)
{
    const std::string manifest = manifestCopy();
    const std::string content = readBytes(manifest);
    // `given` is passed as --manifest and `out` as --out. Each case below changes at most one of
    // them, and the same-path case leaves both alone.
    std::string given = manifest;
    std::string out = manifest;
    switch (GetParam().naming)
    {
    case Naming::SamePath:
        break;
    case Naming::OtherSpelling:
        // The extra "./" makes the two strings differ while they still name one file.
        given = path("./manifest.json");
        break;
    case Naming::HardLink:
        out = path("out.zip");
        ASSERT_EQ(::link(manifest.c_str(), out.c_str()), 0);
        break;
    case Naming::ManifestThroughALink:
        given = path("link.json");
        ASSERT_EQ(::symlink("manifest.json", given.c_str()), 0);
        break;
    }
    // Taken after the case's link is made, so the added name is already in the listing.
    const NodeState before = stateOf(manifest);
    const auto names = entries();

    const auto result = run(packCommand(given, out));
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_EQ(lineCount(result.output), 1u) << result.output;
    // The message must repeat both paths as they were typed, not in a resolved form: in the link
    // case it names link.json, not manifest.json.
    EXPECT_THAT(result.output,
                HasSubstr(velasupport::quoted(out) + " is the same file as the manifest " +
                          velasupport::quoted(given)))
        << result.output;
    // The == inside EXPECT_TRUE keeps a failure from printing both contents in full, as EXPECT_EQ
    // would.
    EXPECT_TRUE(readBytes(manifest) == content) << "the manifest was overwritten";
    EXPECT_EQ(stateOf(manifest), before);
    EXPECT_EQ(entries(), names) << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Namings, OutputIsAnInput,
                         ::testing::Values(SameFileCase{"same_path", Naming::SamePath},
                                           SameFileCase{"other_spelling", Naming::OtherSpelling},
                                           SameFileCase{"hard_link", Naming::HardLink},
                                           SameFileCase{"manifest_through_a_link",
                                                        Naming::ManifestThroughALink}));

// --- write errors ----------------------------------------------------------------------------

// The file size limit stands for a full device: any user may set it, and with SIGXFSZ ignored
// a write beyond it fails (EFBIG) as a write to a full device does (ENOSPC).
std::string withFileSizeLimit(const std::string& command)
{
    // An ignored signal stays ignored across exec. Without the trap, SIGXFSZ would kill the
    // command before it could report the error. The limit is one block, so the output has to be
    // larger than that to hit it, and exec makes the command's own status the one that is
    // returned. The whole script is quoted once more, around the quoting the command already has.
    return "sh -c " + quote("trap '' XFSZ; ulimit -f 1; exec " + command);
}

struct UnwritableCase
{
    const char* description;
    bool append; // append to a module, or pack an archive over an earlier one
};

void PrintTo(const UnwritableCase& c, std::ostream* out)
{
    *out << c.description;
}

class UnwritableOutput : public Scratch, public ::testing::WithParamInterface<UnwritableCase>
{
};

TEST_P(UnwritableOutput, IsAnErrorWithOneLineAndTheOldFileKept)
{
    const std::string file = path("output");
    // Written by the test process, which is not under the limit, so the old file is whole before
    // the command starts.
    writeBytes(file, GetParam().append ? readBytes(kModule) : "the archive of an earlier run");
    const std::string before = readBytes(file);
    const auto names = entries();

    const auto result = run(
        withFileSizeLimit(GetParam().append ? appendCommand(file) : packCommand(kManifest, file)));
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_EQ(lineCount(result.output), 1u) << result.output;
    // The system's text for EFBIG, which shows that the command failed on the size limit and not
    // for another reason.
    EXPECT_THAT(result.output, HasSubstr("File too large")) << result.output;
    EXPECT_TRUE(readBytes(file) == before) << "the old file was replaced";
    EXPECT_EQ(entries(), names) << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Commands, UnwritableOutput,
                         ::testing::Values(UnwritableCase{"pack", false},
                                           UnwritableCase{"append", true}));

struct StreamCase
{
    const char* description;
    const char* arguments; // "ARCHIVE", "MODULE" and "WARNED" stand for files of the fixture
    // Placed after the arguments, unquoted, so that the shell acts on it.
    const char* redirection;
    const char* expected; // on stderr; nullptr when stderr is the full one
};

void PrintTo(const StreamCase& c, std::ostream* out)
{
    *out << c.description;
}

// /dev/full takes no byte, for any user: every write to it fails with ENOSPC.
class FullStream : public Scratch, public ::testing::WithParamInterface<StreamCase>
{
protected:
    // The base's set-up runs first, ahead of the first use of path(). A failed ASSERT here keeps
    // the test body from running.
    void SetUp() override
    {
        Scratch::SetUp();
        ASSERT_EQ(run(packCommand(kManifest, path("archive.zip"))).status, 0);
        // Bytes between the image and the archive: verify passes with a warning.
        std::string warned = readBytes(kModule);
        // The insertion point is the end of the ELF image, and everything after it moves up by 16
        // bytes: with an image of 5000 bytes, an archive that began at 5000 begins at 5016.
        warned.insert(bundlepack::readElf(warned, kModule).imageEnd, std::string(16, '\0'));
        writeBytes(path("warned.so"), warned);
    }
};

TEST_P(FullStream, IsAnErrorWithOneLine)
{
    // The arguments are constants while the paths are known only at run time, so "verify --archive
    // ARCHIVE" becomes a command with the quoted path of this test's own archive.
    const std::string arguments =
        bundletest::withPlaceholders(GetParam().arguments, {{"ARCHIVE", quote(path("archive.zip"))},
                                                            {"MODULE", quote(kModule)},
                                                            {"WARNED", quote(path("warned.so"))}});
    // In a subshell, so that only the command's stream goes to /dev/full.
    const auto result =
        run("(" + quote(kBundlePack) + " " + arguments + " " + GetParam().redirection + ")");
    EXPECT_EQ(result.status, 1) << result.output;
    // With stderr full the message has nowhere to go, so the exit status is the only thing left to
    // check.
    if (GetParam().expected != nullptr)
    {
        EXPECT_EQ(lineCount(result.output), 1u) << result.output;
        EXPECT_THAT(result.output, HasSubstr(GetParam().expected)) << result.output;
    }
}

// The last case turns a verification that passes with a warning into status 1 purely because the
// warning could not be written.
INSTANTIATE_TEST_SUITE_P(
    Streams, FullStream,
    ::testing::Values(StreamCase{"help", "--help", ">/dev/full",
                                 "cannot write to the standard output: No space left on device"},
                      StreamCase{"verify_archive", "verify --archive ARCHIVE", ">/dev/full",
                                 "cannot write to the standard output: No space left on device"},
                      StreamCase{"verify_module", "verify MODULE", ">/dev/full",
                                 "cannot write to the standard output: No space left on device"},
                      StreamCase{"warnings", "verify WARNED", "2>/dev/full", nullptr}));

} // namespace
