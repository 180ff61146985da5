#ifndef CPPMICROSERVICES_SRC_BUNDLEINSTALLER_H
#define CPPMICROSERVICES_SRC_BUNDLEINSTALLER_H

#include "cppmicroservices/AnyMap.h"

#include <memory>
#include <string>
#include <vector>

namespace cppmicroservices
{

struct BundleArchive;

/// One top-level directory of a bundle file's archive.
struct ArchivedBundle
{
    std::string directory;
    AnyMap manifest;
    /// The bundle's entries of the archive; null where the manifest was given, not read.
    std::shared_ptr<BundleArchive const> resources;
};

/// Reads every bundle of the file at `location`. Throws std::runtime_error naming the file and
/// the fault; nothing is kept on failure.
std::vector<ArchivedBundle> ReadBundleArchive(std::string const& location);

/// Throws std::runtime_error unless `location` names an existing regular file, and
/// std::invalid_argument unless it is valid UTF-8.
void CheckBundleLocation(std::string const& location);

} // namespace cppmicroservices

#endif
