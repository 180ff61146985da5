#include "archive/ByteSource.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace cppmicroservices::archive
{

void ByteSource::CheckRange(std::uint64_t offset, std::size_t count) const
{
    std::uint64_t const size = Size();
    if (offset > size || count > size - offset)
    {
        throw std::runtime_error("read of " + std::to_string(count) + " bytes at offset " +
                                 std::to_string(offset) + " is past the end (size " +
                                 std::to_string(size) + ")");
    }
}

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
    stream.open(this->path, std::ios::binary);
    if (!stream)
    {
        throw std::runtime_error(std::string("cannot open the file: ") + std::strerror(errno));
    }
    stream.seekg(0, std::ios::end);
    auto const end = stream.tellg();
    if (end < 0)
    {
        throw std::runtime_error("cannot determine the file size");
    }
    size = static_cast<std::uint64_t>(end);
}

void FileSource::Read(std::uint64_t offset, void* out, std::size_t count) const
{
    CheckRange(offset, count);
    if (count == 0)
    {
        return;
    }
    std::lock_guard<std::mutex> lock(streamMutex);
    stream.clear();
    stream.seekg(static_cast<std::streamoff>(offset));
    stream.read(static_cast<char*>(out), static_cast<std::streamsize>(count));
    if (static_cast<std::size_t>(stream.gcount()) != count)
    {
        throw std::runtime_error("short read of " + std::to_string(count) + " bytes at offset " +
                                 std::to_string(offset) + " (the file changed while being read?)");
    }
}

} // namespace cppmicroservices::archive
