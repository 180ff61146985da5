#ifndef CPPMICROSERVICES_SRC_ARCHIVE_BUNDLERESOURCEARCHIVE_H
#define CPPMICROSERVICES_SRC_ARCHIVE_BUNDLERESOURCEARCHIVE_H

#include "archive/ZipArchive.h"

#include "cppmicroservices/BundleResource.h"

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace cppmicroservices
{

/// The resources of one bundle: the entries of its file's archive under "<directory>/". (The
/// public BundleResource names this struct as its friend, hence the name.) Immutable once made,
/// so resources on any thread share it without a lock; the bundles of one file share the
/// ZipArchive.
///
/// Paths here are relative to the bundle's root, without a leading '/': "" is the root,
/// "data/" a directory, "data/a.txt" a file. As with the library, a directory exists only
/// where the archive has an entry for it, and lookups ignore case.
struct BundleArchive
{
    /// `entries` are the indexes of the zip's entries under "<directory>/".
    BundleArchive(std::shared_ptr<archive::ZipArchive const> zip, std::string const& directory,
                  std::vector<std::size_t> const& entries);
    /// The archive of each of `directories`, from one pass over the zip's entries: a file may
    /// hold many bundles.
    static std::vector<std::shared_ptr<BundleArchive const>>
    ForDirectories(std::shared_ptr<archive::ZipArchive const> const& zip,
                   std::vector<std::string> const& directories);

    /// What Bundle::GetResource and Bundle::FindResources give for a bundle with this archive.
    static BundleResource GetResource(std::shared_ptr<BundleArchive const> const& archive,
                                      std::string const& path);
    static std::vector<BundleResource>
    FindResources(std::shared_ptr<BundleArchive const> const& archive, std::string const& path,
                  std::string const& filePattern, bool recurse);

    /// The index in the zip's entries of the entry at `path`, or -1.
    int Find(std::string const& path) const;
    /// The entry indexes of the direct children of the directory `path`, sorted by name.
    std::vector<int> Children(std::string const& path) const;

    archive::ZipEntry const& Entry(int index) const { return zip->Entries()[std::size_t(index)]; }
    /// The entry's name relative to the bundle's root.
    std::string RelativeName(int index) const { return Entry(index).name.substr(prefix.size()); }
    /// The entry's bytes. Throws std::runtime_error for a corrupt entry.
    std::string Read(int index) const;

    /// `path` as a relative path: leading '/' removed, runs of '/' made one.
    static std::string Normalize(std::string const& path);

    std::shared_ptr<archive::ZipArchive const> const zip;
    std::string const prefix; // "<directory>/"

private:
    /// Relative names of this bundle's entries with their indexes, sorted by name, so that a
    /// directory's descendants are one range.
    std::vector<std::pair<std::string, int>> names;
    /// Entry index by lowercased relative name, the first of names equal but for case.
    std::unordered_map<std::string, int> byFoldedName;
};

} // namespace cppmicroservices

#endif // CPPMICROSERVICES_SRC_ARCHIVE_BUNDLERESOURCEARCHIVE_H
