#ifndef CPPMICROSERVICES_SRC_ARCHIVE_BUNDLEARCHIVE_H
#define CPPMICROSERVICES_SRC_ARCHIVE_BUNDLEARCHIVE_H

// The bundles stored in a module's resource archive.
//
// Each top-level directory of the archive (the part of an entry name before its first '/') is one
// bundle; its manifest is "<dir>/manifest.json" (at most zipformat::kMaxManifestSize bytes), parsed
// by ParseManifest. A directory without a manifest gets an empty manifest map, so that the
// installer reports the missing bundle.symbolic_name. The symbolic-name and version checks are
// the installer's (CoreBundleContext::InstallBundles).
//
// Errors are std::runtime_error, with these messages (<location> as given):
//   "Could not init zip archive for bundle at <location>: <fault>"     no usable archive
//   "Invalid zip archive layout for bundle at <location>"              no entry has a '/'
//   "Failed to install bundle library at <location>: Parsing of manifest.json for bundle <dir>
//    at <location> failed: <parser message>"                           not JSON / root not object
//   "Failed to install bundle library at <location>: Could not read manifest.json for bundle
//    <dir> at <location>: <fault>"                                     corrupt entry, too large
//
// ReadBundleArchive and CheckBundleLocation (declared in BundleInstaller.h) are built on these.

#include "archive/BundleInstaller.h"

#include "archive/ZipArchive.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cppmicroservices::archive
{

// The bundles of an opened archive, in the order of their directory names (as bytes), the order
// in which the library installs them.
std::vector<ArchivedBundle> ReadBundles(ZipArchive const& zip, std::string const& location);

// The bundles of the archive that ends the given bytes; `location` is used in messages. This is
// the entry point for fuzzing: any input either yields bundles or throws std::runtime_error.
std::vector<ArchivedBundle> ReadBundlesFromMemory(std::uint8_t const* data, std::size_t size,
                                                  std::string const& location = "<memory>");

// The top-level directory names of the archive's entries, sorted, each once.
std::vector<std::string> TopLevelDirectories(ZipArchive const& zip);

} // namespace cppmicroservices::archive

#endif // CPPMICROSERVICES_SRC_ARCHIVE_BUNDLEARCHIVE_H
