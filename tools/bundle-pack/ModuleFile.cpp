#include "ModuleFile.h"

#include "Bytes.h"
#include "ElfReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace bundlepack
{

namespace
{

std::string systemError(const std::string& action, const std::string& path)
{
    return "cannot " + action + " " + path + ": " + std::strerror(errno);
}

// Closes a descriptor on every way out.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
        {
            ::close(m_fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

} // namespace

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        throw Error(systemError("open", path));
    }
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad())
    {
        throw Error(systemError("read", path));
    }
    return content.str();
}

void replaceFile(const std::string& givenPath, const std::string& content, unsigned defaultMode)
{
    // Through a symbolic link, the file it names is the one replaced.
    std::error_code ignored;
    const std::filesystem::path resolved = std::filesystem::canonical(givenPath, ignored);
    const std::string path = resolved.empty() ? givenPath : resolved.string();

    mode_t mode = static_cast<mode_t>(defaultMode);
    struct stat existing
    {
    };
    if (::stat(path.c_str(), &existing) == 0)
    {
        mode = existing.st_mode & 07777;
    }

    std::string temporary = path + ".bundle-pack-XXXXXX";
    Descriptor fd(::mkstemp(temporary.data()));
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
        if (::fchmod(fd.get(), mode) != 0)
        {
            throw Error(systemError("set the mode of", temporary));
        }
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
    std::string module = readFile(modulePath);
    const ElfImage image = readElf(module, modulePath);
    if (image.fileType != kElfTypeShared)
    {
        throw Error(modulePath + ": not a shared object (ELF type " +
                    std::to_string(image.fileType) + ")");
    }
    module.resize(static_cast<std::size_t>(image.imageEnd));
    module += archive;
    replaceFile(modulePath, module, 0755);
}

} // namespace bundlepack
