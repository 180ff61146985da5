#ifndef CPPMICROSERVICES_BUNDLERESOURCESTREAM_H
#define CPPMICROSERVICES_BUNDLERESOURCESTREAM_H

#include "cppmicroservices/detail/BundleResourceBuffer.h"

#include <fstream>

namespace cppmicroservices
{

class BundleResource;

/// Reads a resource's bytes: a stream over the inflated entry, seekable; empty for a directory
/// or an invalid resource. Text and binary mode read the same bytes.
class US_Framework_EXPORT BundleResourceStream : private detail::BundleResourceBuffer,
                                                 public std::istream
{
public:
    BundleResourceStream(BundleResourceStream const&) = delete;
    BundleResourceStream& operator=(BundleResourceStream const&) = delete;

    /// Throws std::runtime_error when the entry's bytes cannot be read (a corrupt archive).
    BundleResourceStream(BundleResource const& resource,
                         std::ios_base::openmode mode = std::ios_base::in);
};

} // namespace cppmicroservices

#endif // CPPMICROSERVICES_BUNDLERESOURCESTREAM_H
