/*
 * Supplies the byte-level tools of the archive and ELF code: the tool's exception type,
 * little-endian writers that append to a string, and a bounds-checked reader. In ByteView, slice,
 * u8 and the wider reads all pass through require, so a bad offset ends in an Error and not in a
 * stray read.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace bundlepack
{

// Every failure of the tool: the message names the file and the fault.
class Error : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Little-endian field writers for the archive.
inline void putU16(std::string& out, std::uint16_t value)
{
    // The low byte goes first whatever the host's byte order: 0x1234 is appended as 34 12.
    out.push_back(static_cast<char>(value & 0xFFu));
    out.push_back(static_cast<char>((value >> 8) & 0xFFu));
}

inline void putU32(std::string& out, std::uint32_t value)
{
    putU16(out, static_cast<std::uint16_t>(value & 0xFFFFu));
    putU16(out, static_cast<std::uint16_t>(value >> 16));
}

// Bounds-checked reads from a file image; a read past the end throws instead of reading
// whatever lies beyond, since the bytes come from files that may be truncated or corrupt.
class ByteView
{
public:
    // The view does not own the bytes, so the buffer behind them must outlive it; `what` is copied
    // and starts each error message.
    ByteView(std::string_view bytes, std::string what) : m_bytes(bytes), m_what(std::move(what)) {}

    std::size_t size() const { return m_bytes.size(); }
    std::string_view bytes() const { return m_bytes; }

    bool fits(std::uint64_t offset, std::uint64_t length) const
    {
        // Subtracts instead of adding offset and length, because a sum of two hostile-sized 64-bit
        // values could wrap to a small number and pass. The first test keeps the subtraction from
        // going below zero.
        return offset <= m_bytes.size() && length <= m_bytes.size() - offset;
    }

    std::string_view slice(std::uint64_t offset, std::uint64_t length) const
    {
        require(offset, length);
        return m_bytes.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
    }

    std::uint8_t u8(std::uint64_t offset) const
    {
        require(offset, 1);
        return static_cast<std::uint8_t>(m_bytes[static_cast<std::size_t>(offset)]);
    }

    std::uint16_t u16(std::uint64_t offset, bool bigEndian = false) const
    {
        return static_cast<std::uint16_t>(read(offset, 2, bigEndian));
    }

    std::uint32_t u32(std::uint64_t offset, bool bigEndian = false) const
    {
        return static_cast<std::uint32_t>(read(offset, 4, bigEndian));
    }

    std::uint64_t u64(std::uint64_t offset, bool bigEndian = false) const
    {
        return read(offset, 8, bigEndian);
    }

private:
    void require(std::uint64_t offset, std::uint64_t length) const
    {
        if (!fits(offset, length))
        {
            throw Error(m_what + ": truncated: " + std::to_string(length) +
                        " bytes needed at offset " + std::to_string(offset) + ", file has " +
                        std::to_string(m_bytes.size()));
        }
    }

    std::uint64_t read(std::uint64_t offset, unsigned width, bool bigEndian) const
    {
        require(offset, width);
        std::uint64_t value = 0;
        for (unsigned i = 0; i < width; ++i)
        {
            // Picks bytes from most to least significant, so the shift builds the value on any
            // host: little-endian 34 12 is read at index 1, then 0, giving 0x1234.
            const unsigned index = bigEndian ? i : width - 1 - i;
            value = (value << 8) |
                    static_cast<std::uint8_t>(m_bytes[static_cast<std::size_t>(offset) + index]);
        }
        return value;
    }

    std::string_view m_bytes;
    std::string m_what;
};

} // namespace bundlepack
