/*
 * Declares a std::streambuf over a block of bytes in memory, so that a std::istream can read it
 * and seek in it. Only the reading and positioning hooks are overridden; without overflow, writing
 * keeps std::streambuf's default, which fails.
 */
#ifndef CPPMICROSERVICES_BUNDLERESOURCEBUFFER_H
#define CPPMICROSERVICES_BUNDLERESOURCEBUFFER_H

#include "cppmicroservices/FrameworkExport.h"

#include <memory>
#include <streambuf>

namespace cppmicroservices
{
namespace detail
{

class BundleResourceBufferPrivate;

/// A read-only, seekable buffer over bytes it owns.
class US_Framework_EXPORT BundleResourceBuffer : public std::streambuf
{
public:
    BundleResourceBuffer(BundleResourceBuffer const&) = delete;
    BundleResourceBuffer& operator=(BundleResourceBuffer const&) = delete;

    // Takes the bytes over from the caller; the deleter travels with the pointer, so memory from
    // different allocators can be handed in.
    explicit BundleResourceBuffer(std::unique_ptr<void, void (*)(void*)> data, std::size_t size,
                                  std::ios_base::openmode mode);
    // Must be defined where BundleResourceBufferPrivate is complete, since d deletes it.
    ~BundleResourceBuffer() override;

private:
    int_type underflow() override;
    int_type uflow() override;
    int_type pbackfail(int_type ch) override;
    std::streamsize showmanyc() override;
    pos_type seekoff(off_type off, std::ios_base::seekdir way,
                     std::ios_base::openmode which = std::ios_base::in |
                                                     std::ios_base::out) override;
    pos_type seekpos(pos_type sp, std::ios_base::openmode which = std::ios_base::in |
                                                                  std::ios_base::out) override;

    std::unique_ptr<BundleResourceBufferPrivate> d;
};

} // namespace detail
} // namespace cppmicroservices

#endif // CPPMICROSERVICES_BUNDLERESOURCEBUFFER_H
