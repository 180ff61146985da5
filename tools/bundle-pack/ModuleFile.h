#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bundlepack
{

// The largest module (or archive on its own) the tool reads; a plug-in module is a few MiB.
constexpr std::uint64_t kMaxModuleSize = 256u * 1024u * 1024u;

// Which file a path led to: the same through every link to it, hard or symbolic.
struct FileIdentity
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool operator==(const FileIdentity& other) const
    {
        return device == other.device && inode == other.inode;
    }
};

// A file's bytes, and the file they were read from.
struct FileContent
{
    std::string bytes;
    FileIdentity identity;
};

// The whole content of a regular file of at most `limit` bytes. Anything else (a folder, a
// FIFO, a device such as /dev/zero, a larger file) is refused before a byte is read: Error
// names the path and what it is.
FileContent readFile(const std::string& path, std::uint64_t limit);

// A file the command has read, which its output must never replace; `name` is how an error
// line calls it ("the manifest \"m.json\"").
struct Input
{
    std::string name;
    FileIdentity identity;
};

// Replaces `path` with `content` through a temporary file in the same folder and a rename, so a
// reader never sees half a file and a failure leaves the old file as it was. Keeps the mode of
// an existing file, otherwise uses `defaultMode`. Refuses, before anything is written, a path
// that names anything but a regular file (a symbolic link too: neither the link nor what it
// names is replaced) and a path that is one of `inputs`.
void replaceFile(const std::string& path, const std::string& content, unsigned defaultMode,
                 const std::vector<Input>& inputs);

// Writes `archive` after the module's ELF image. Bytes already beyond the image (an archive of
// an earlier run) are dropped first, so running this again replaces the archive instead of
// stacking a second one. The module must not be one of `inputs`.
void appendArchive(const std::string& modulePath, const std::string& archive,
                   const std::vector<Input>& inputs);

// Writes `archive` at the end of any bundle file, a library or a program: after its ELF image,
// dropping an archive of an earlier run as appendArchive does, or, for a file that is no ELF
// file, after all of it. The file must not be one of `inputs`.
void appendToBundleFile(const std::string& path, const std::string& archive,
                        const std::vector<Input>& inputs);

} // namespace bundlepack
