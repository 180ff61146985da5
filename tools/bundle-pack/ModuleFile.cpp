#include "ModuleFile.h"

#include "Bytes.h"
#include "Descriptor.h"
#include "ElfReader.h"
#include "QuotedInput.h"
#include "WriteAll.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <utility>

namespace bundlepack
{

namespace
{

// Reads errno, so call it straight after the system call that failed, before another one can
// overwrite it.
std::string systemError(const std::string& action, const std::string& path)
{
    return "cannot " + action + " " + velasupport::quoted(path) + ": " + std::strerror(errno);
}

std::string describeFileType(mode_t mode)
{
    if (S_ISDIR(mode))
    {
        return "a folder";
    }
    if (S_ISFIFO(mode))
    {
        return "a FIFO";
    }
    if (S_ISCHR(mode))
    {
        return "a character device";
    }
    if (S_ISBLK(mode))
    {
        return "a block device";
    }
    if (S_ISSOCK(mode))
    {
        return "a socket";
    }
    if (S_ISLNK(mode))
    {
        return "a symbolic link";
    }
    return "not a plain file";
}

FileIdentity identityOf(const struct stat& info)
{
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// Creates a new file beside `name` in `folder`, under a name that nothing has: O_EXCL refuses
// one that exists, a planted link included. Returns its descriptor, or -1 with errno set.
int createTemporary(int folder, const std::string& name, std::string& temporary)
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
        temporary = name + ".bundle-pack-" + suffix;
        const int fd = ::openat(folder, temporary.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
        {
            return fd;
        }
    }
    return -1;
}

} // namespace

FileContent readFile(const std::string& path, std::uint64_t limit)
{
    // Non-blocking, so that opening a FIFO returns at once instead of waiting for a writer.
    velasupport::Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0)
    {
        throw Error(systemError("open", path));
    }
    struct stat info
    {
    };
    if (::fstat(fd.get(), &info) != 0)
    {
        throw Error(systemError("inspect", path));
    }
    if (!S_ISREG(info.st_mode))
    {
        throw Error(velasupport::quoted(path) + " is " + describeFileType(info.st_mode) +
                    ", not a regular file");
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > limit)
    {
        throw Error(velasupport::quoted(path) + " has " + std::to_string(size) +
                    " bytes, more than the limit of " + std::to_string(limit));
    }
    // One byte more than announced shows a file that grows while it is read.
    std::string content(static_cast<std::size_t>(size) + 1, '\0');
    std::size_t got = 0;
    while (got < content.size())
    {
        const ssize_t n = ::read(fd.get(), content.data() + got, content.size() - got);
        if (n < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            throw Error(systemError("read", path));
        }
        if (n == 0)
        {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    if (got > size)
    {
        throw Error(velasupport::quoted(path) + " grew past its " + std::to_string(size) +
                    " bytes while being read");
    }
    content.resize(got);
    return {std::move(content), identityOf(info)};
}

void replaceFile(const std::string& path, const std::string& content, unsigned defaultMode,
                 const std::vector<Input>& inputs)
{
    // The folder is opened once and the check, the temporary file and the rename all act in it:
    // whoever changes the path's folders meanwhile cannot move any of them elsewhere. The last
    // part is never followed, so a rename only ever replaces a name; it never writes into a
    // device or a FIFO, nor through a link.
    const std::filesystem::path given(path);
    const std::string name = given.filename().string();
    if (name.empty())
    {
        throw Error(velasupport::quoted(path) + " names a folder, not a regular file");
    }
    const std::filesystem::path folderPath = given.has_parent_path() ? given.parent_path() : ".";
    velasupport::Descriptor folder(
        ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
    if (folder.get() < 0)
    {
        throw Error(systemError("open the folder of", path));
    }

    mode_t mode = static_cast<mode_t>(defaultMode);
    struct stat existing
    {
    };
    if (::fstatat(folder.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
    {
        if (!S_ISREG(existing.st_mode))
        {
            throw Error(velasupport::quoted(path) + " is " + describeFileType(existing.st_mode) +
                        ", not a regular file");
        }
        for (const Input& input : inputs)
        {
            if (input.identity == identityOf(existing))
            {
                throw Error(velasupport::quoted(path) + " is the same file as " + input.name +
                            ", which it would replace");
            }
        }
        mode = existing.st_mode & 07777;
    }
    else if (errno != ENOENT)
    {
        throw Error(systemError("inspect", path));
    }

    std::string temporary;
    velasupport::Descriptor fd(createTemporary(folder.get(), name, temporary));
    if (fd.get() < 0)
    {
        throw Error(systemError("create a temporary file beside", path));
    }
    const std::string shownTemporary = (given.parent_path() / temporary).string();
    bool renamed = false;
    try
    {
        if (!velasupport::writeAll(fd.get(), content))
        {
            throw Error(systemError("write", shownTemporary));
        }
        if (::fchmod(fd.get(), mode) != 0)
        {
            throw Error(systemError("set the mode of", shownTemporary));
        }
        // Errors the file system reports late (a full device, a quota) come here at the
        // latest, and the new content is on disk before its name replaces the old one.
        if (::fsync(fd.get()) != 0)
        {
            throw Error(systemError("write", shownTemporary));
        }
        if (::close(fd.release()) != 0)
        {
            throw Error(systemError("close", shownTemporary));
        }
        if (::renameat(folder.get(), temporary.c_str(), folder.get(), name.c_str()) != 0)
        {
            throw Error(systemError("rename " + shownTemporary + " to", path));
        }
        renamed = true;
    }
    catch (...)
    {
        if (!renamed)
        {
            ::unlinkat(folder.get(), temporary.c_str(), 0);
        }
        throw;
    }
}

void appendArchive(const std::string& modulePath, const std::string& archive,
                   const std::vector<Input>& inputs)
{
    std::string module = readFile(modulePath, kMaxModuleSize).bytes;
    const ElfImage image = readElf(module, modulePath);
    if (image.fileType != kElfTypeShared)
    {
        throw Error(modulePath + ": not a shared object (ELF type " +
                    std::to_string(image.fileType) + ")");
    }
    module.resize(static_cast<std::size_t>(image.imageEnd));
    module += archive;
    replaceFile(modulePath, module, 0755, inputs);
}

void appendToBundleFile(const std::string& path, const std::string& archive,
                        const std::vector<Input>& inputs)
{
    std::string file = readFile(path, kMaxModuleSize).bytes;
    if (readElfKind(file))
    {
        file.resize(static_cast<std::size_t>(readElf(file, path).imageEnd));
    }
    file += archive;
    replaceFile(path, file, 0755, inputs);
}

} // namespace bundlepack
