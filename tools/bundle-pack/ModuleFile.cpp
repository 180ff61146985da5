/*
 * Reads whole files into memory and writes them back by replacement, so that an archive can be put
 * behind a module's ELF image. appendArchive ties the parts together: it reads the module, has
 * readElf find where the image ends, builds the new content in memory and hands it to replaceFile.
 * Failures are thrown as Error, and the module keeps its old content until the final rename.
 */
#include "ModuleFile.h"

#include "Bytes.h"
#include "Descriptor.h"
#include "ElfReader.h"
#include "QuotedInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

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
    return "not a plain file";
}

} // namespace

std::string readFile(const std::string& path, std::uint64_t limit)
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
    // Asks the open descriptor, not the path, so the type and size belong to the very file that is
    // read below, even if the path is replaced meanwhile.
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
    // A read may return less than asked for, so this runs until the end of the file or a full
    // buffer. A 10-byte file gets an 11-byte buffer: 10 bytes and then 0 is the normal end, while
    // an 11th byte means growth.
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
    // Cuts off the spare byte, and the unfilled rest as well if the file became shorter while it
    // was read.
    content.resize(got);
    return content;
}

void replaceFile(const std::string& givenPath, const std::string& content, unsigned defaultMode)
{
    // Through a symbolic link, the file it names is the one replaced.
    std::error_code ignored;
    const std::filesystem::path resolved = std::filesystem::canonical(givenPath, ignored);
    // canonical fails and yields an empty path when the file does not exist yet; the given path
    // then names the file to create.
    const std::string path = resolved.empty() ? givenPath : resolved.string();

    mode_t mode = static_cast<mode_t>(defaultMode);
    struct stat existing
    {
    };
    if (::stat(path.c_str(), &existing) == 0)
    {
        mode = existing.st_mode & 07777;
    }

    // mkstemp overwrites the six X in place, so this string then holds the real name. Staying in
    // the same folder matters because rename cannot cross file systems.
    std::string temporary = path + ".bundle-pack-XXXXXX";
    velasupport::Descriptor fd(::mkstemp(temporary.data()));
    if (fd.get() < 0)
    {
        throw Error(systemError("create a temporary file beside", path));
    }
    bool renamed = false;
    try
    {
        const char* data = content.data();
        std::size_t left = content.size();
        while (left > 0)
        {
            const ssize_t written = ::write(fd.get(), data, left);
            if (written < 0)
            {
                if (errno == EINTR)
                {
                    continue;
                }
                throw Error(systemError("write", temporary));
            }
            data += written;
            left -= static_cast<std::size_t>(written);
        }
        // mkstemp creates the file readable and writable by its owner only, so the mode has to be
        // set before the rename puts it in place. The umask does not reduce what fchmod sets.
        if (::fchmod(fd.get(), mode) != 0)
        {
            throw Error(systemError("set the mode of", temporary));
        }
        // A write error can surface as late as close, so its result is checked while the old file
        // is still there.
        if (::close(fd.release()) != 0)
        {
            throw Error(systemError("close", temporary));
        }
        if (::rename(temporary.c_str(), path.c_str()) != 0)
        {
            throw Error(systemError("rename " + temporary + " to", path));
        }
        renamed = true;
    }
    catch (...)
    {
        if (!renamed)
        {
            ::unlink(temporary.c_str());
        }
        throw;
    }
}

void appendArchive(const std::string& modulePath, const std::string& archive)
{
    std::string module = readFile(modulePath, kMaxModuleSize);
    const ElfImage image = readElf(module, modulePath);
    if (image.fileType != kElfTypeShared)
    {
        throw Error(modulePath + ": not a shared object (ELF type " +
                    std::to_string(image.fileType) + ")");
    }
    // With an image of 1000 bytes and an old archive of 300, the 1300 bytes are cut to 1000 before
    // the new archive is added.
    module.resize(static_cast<std::size_t>(image.imageEnd));
    module += archive;
    replaceFile(modulePath, module, 0755);
}

} // namespace bundlepack
