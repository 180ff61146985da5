/*
 * Presents a resource's bytes as a seekable, read-only input stream. The buffer owns one block of
 * memory and makes all of it the get area, so reading, putting back and seeking merely move the
 * read pointer, and reaching the end means end of file since there is nothing to refill from. The
 * stream is itself the buffer that it hands to std::istream.
 */
#include "cppmicroservices/BundleResourceStream.h"

#include "cppmicroservices/BundleResource.h"

namespace cppmicroservices
{

namespace detail
{

/// The bytes a buffer reads from.
class BundleResourceBufferPrivate
{
public:
    explicit BundleResourceBufferPrivate(std::unique_ptr<void, void (*)(void*)> bytes)
        : data(std::move(bytes))
    {
    }

    // Keeps the block alive as long as the buffer and frees it with the deleter it came with.
    std::unique_ptr<void, void (*)(void*)> const data;
};

// On this platform text mode translates nothing: both modes read the bytes as stored.
BundleResourceBuffer::BundleResourceBuffer(std::unique_ptr<void, void (*)(void*)> data,
                                           std::size_t size, std::ios_base::openmode)
    : d(std::make_unique<BundleResourceBufferPrivate>(std::move(data)))
{
    // The parameter has been moved from, so the pointer is taken from `d`. A null block gives an
    // empty get area, whatever `size` says.
    char* const begin = static_cast<char*>(d->data.get());
    setg(begin, begin, begin == nullptr ? begin : begin + size);
}

BundleResourceBuffer::~BundleResourceBuffer() = default;

BundleResourceBuffer::int_type BundleResourceBuffer::underflow()
{
    // to_int_type keeps a 0xff byte distinct from eof.
    return gptr() == egptr() ? traits_type::eof() : traits_type::to_int_type(*gptr());
}

BundleResourceBuffer::int_type BundleResourceBuffer::uflow()
{
    int_type const c = underflow();
    if (!traits_type::eq_int_type(c, traits_type::eof()))
    {
        gbump(1);
    }
    return c;
}

BundleResourceBuffer::int_type BundleResourceBuffer::pbackfail(int_type ch)
{
    // The bytes are read-only: only the byte that was there may be put back.
    if (gptr() == eback() || (!traits_type::eq_int_type(ch, traits_type::eof()) &&
                              !traits_type::eq(traits_type::to_char_type(ch), gptr()[-1])))
    {
        return traits_type::eof();
    }
    // After "ab" has been read, 'b' or eof steps back one byte; 'x' fails and leaves the position
    // alone.
    gbump(-1);
    return traits_type::to_int_type(*gptr());
}

std::streamsize BundleResourceBuffer::showmanyc()
{
    // -1 tells the caller that no more bytes will come.
    return gptr() == egptr() ? -1 : egptr() - gptr();
}

BundleResourceBuffer::pos_type BundleResourceBuffer::seekoff(off_type off,
                                                             std::ios_base::seekdir way,
                                                             std::ios_base::openmode which)
{
    pos_type const failed(off_type(-1));
    if ((which & std::ios_base::in) == 0)
    {
        return failed;
    }
    // With 10 bytes, -3 from the end gives 7, and -6 from a current position of 4 gives -2, which
    // fails without moving. Position 10 is allowed, and the next read there reports eof.
    off_type const base = way == std::ios_base::beg   ? 0
                          : way == std::ios_base::cur ? gptr() - eback()
                                                      : egptr() - eback();
    off_type const target = base + off;
    if (target < 0 || target > egptr() - eback())
    {
        return failed;
    }
    setg(eback(), eback() + target, egptr());
    return pos_type(target);
}

BundleResourceBuffer::pos_type BundleResourceBuffer::seekpos(pos_type sp,
                                                             std::ios_base::openmode which)
{
    return seekoff(off_type(sp), std::ios_base::beg, which);
}

} // namespace detail

// A resource that is not a file gets size 0, so its first read meets the end.
BundleResourceStream::BundleResourceStream(BundleResource const& resource,
                                           std::ios_base::openmode mode)
    : detail::BundleResourceBuffer(resource.GetData(),
                                   resource.IsFile() ? std::size_t(resource.GetSize()) : 0, mode),
      std::istream(this)
{
}

} // namespace cppmicroservices
