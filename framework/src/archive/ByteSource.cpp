/*
 * Serves exact-length reads at a given offset, either from a private copy of a buffer or from an
 * open file descriptor. Both readers first pass the request through one shared range check, so a
 * request that leaves the source throws before any byte is copied. The file size is taken once, at
 * opening, and later checks rely on that figure.
 */
#include "archive/ByteSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace cppmicroservices::archive
{

void ByteSource::CheckRange(std::uint64_t offset, std::size_t count) const
{
    std::uint64_t const size = Size();
    // Subtracting after the first test avoids the wrap that offset + count could have: with size
    // 100, offset 90 and count 20 fail because 20 > 10.
    if (offset > size || count > size - offset)
    {
        throw std::runtime_error("read of " + std::to_string(count) + " bytes at offset " +
                                 std::to_string(offset) + " is past the end (size " +
                                 std::to_string(size) + ")");
    }
}

// A null pointer gives an empty source, whatever size is passed.
MemorySource::MemorySource(std::uint8_t const* data, std::size_t size, std::string name)
    : bytes(data, data + (data == nullptr ? 0 : size)), name(std::move(name))
{
}

void MemorySource::Read(std::uint64_t offset, void* out, std::size_t count) const
{
    CheckRange(offset, count);
    if (count != 0)
    {
        std::memcpy(out, bytes.data() + offset, count);
    }
}

FileSource::FileSource(std::string path) : path(std::move(path))
{
    do
    {
        fd = ::open(this->path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        throw std::runtime_error(std::string("cannot open the file: ") + std::strerror(errno));
    }
    struct stat info
    {
    };
    // The destructor does not run when a constructor throws, so the descriptor must be closed
    // here.
    if (::fstat(fd, &info) != 0 || info.st_size < 0)
    {
        ::close(fd);
        throw std::runtime_error("cannot determine the file size");
    }
    size = static_cast<std::uint64_t>(info.st_size);
}

FileSource::~FileSource()
{
    ::close(fd);
}

void FileSource::Read(std::uint64_t offset, void* out, std::size_t count) const
{
    CheckRange(offset, count);
    auto* next = static_cast<char*>(out);
    std::size_t left = count;
    // pread may deliver fewer bytes than asked, so the loop continues behind those already
    // received.
    while (left > 0)
    {
        // Offsets beyond off_t cannot be inside a file whose size fstat reported.
        auto const at = static_cast<off_t>(offset + (count - left));
        ssize_t const got = ::pread(fd, next, left, at);
        if (got < 0 && errno == EINTR)
        {
            continue;
        }
        if (got < 0)
        {
            throw std::runtime_error("read of " + std::to_string(count) + " bytes at offset " +
                                     std::to_string(offset) + " failed: " + std::strerror(errno));
        }
        // Zero means end of file; without this test the loop would never finish.
        if (got == 0)
        {
            throw std::runtime_error("short read of " + std::to_string(count) +
                                     " bytes at offset " + std::to_string(offset) +
                                     " (the file changed while being read?)");
        }
        next += got;
        left -= static_cast<std::size_t>(got);
    }
}

} // namespace cppmicroservices::archive
