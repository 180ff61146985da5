#ifndef CPPMICROSERVICES_SRC_ARCHIVE_BYTESOURCE_H
#define CPPMICROSERVICES_SRC_ARCHIVE_BYTESOURCE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cppmicroservices::archive
{

// Random-access bytes of a file or a buffer. Reads are bounds-checked: a request outside the
// source throws std::runtime_error, so callers never touch memory past the end. Messages do not
// repeat Name(); callers add it.
class ByteSource
{
public:
    virtual ~ByteSource() = default;

    virtual std::uint64_t Size() const = 0;

    // Copies exactly `count` bytes at `offset` into `out`. Safe to call from several threads.
    virtual void Read(std::uint64_t offset, void* out, std::size_t count) const = 0;

    // What the source is, for messages (a path, or "<memory>").
    virtual std::string const& Name() const = 0;

protected:
    void CheckRange(std::uint64_t offset, std::size_t count) const;
};

// Bytes held in memory (copied in, so the caller's buffer may go away).
class MemorySource final : public ByteSource
{
public:
    MemorySource(std::uint8_t const* data, std::size_t size, std::string name);

    std::uint64_t Size() const override { return bytes.size(); }
    void Read(std::uint64_t offset, void* out, std::size_t count) const override;
    std::string const& Name() const override { return name; }

private:
    std::vector<std::uint8_t> bytes;
    std::string name;
};

// Bytes of a file, read on demand: one positioned read per request, so readers on several
// threads share the descriptor without a lock and nothing is buffered twice.
class FileSource final : public ByteSource
{
public:
    // Throws std::runtime_error when the file cannot be opened.
    explicit FileSource(std::string path);
    ~FileSource() override;
    FileSource(FileSource const&) = delete;
    FileSource& operator=(FileSource const&) = delete;

    std::uint64_t Size() const override { return size; }
    void Read(std::uint64_t offset, void* out, std::size_t count) const override;
    std::string const& Name() const override { return path; }

private:
    std::string path;
    int fd = -1;
    std::uint64_t size = 0;
};

} // namespace cppmicroservices::archive

#endif // CPPMICROSERVICES_SRC_ARCHIVE_BYTESOURCE_H
