#ifndef CPPMICROSERVICES_BUNDLERESOURCE_H
#define CPPMICROSERVICES_BUNDLERESOURCE_H

#include "cppmicroservices/FrameworkExport.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace cppmicroservices
{

class BundleResourcePrivate;
struct BundleArchive;

/// A file or directory of a bundle's resource archive, from Bundle::GetResource or
/// Bundle::FindResources. A value: copies share the archive, which stays readable after its
/// bundle is uninstalled. Paths begin with '/'; a directory's ends with '/'.
class US_Framework_EXPORT BundleResource
{
public:
    /// An invalid resource.
    BundleResource();
    BundleResource(BundleResource const& resource);
    ~BundleResource() = default;
    BundleResource& operator=(BundleResource const& resource) = default;

    /// Ordered by GetResourcePath().
    bool operator<(BundleResource const& resource) const;
    /// The same archive and resource path.
    bool operator==(BundleResource const& resource) const;
    bool operator!=(BundleResource const& resource) const;

    bool IsValid() const;
    explicit operator bool() const;

    /// "archive.tar.gz" for "/data/archive.tar.gz"; empty for a directory.
    std::string GetName() const;
    /// "/data/" for "/data/archive.tar.gz".
    std::string GetPath() const;
    /// GetPath() + GetName().
    std::string GetResourcePath() const;
    /// "archive" for "archive.tar.gz".
    std::string GetBaseName() const;
    /// "archive.tar" for "archive.tar.gz".
    std::string GetCompleteBaseName() const;
    /// "gz" for "archive.tar.gz".
    std::string GetSuffix() const;
    /// "tar.gz" for "archive.tar.gz".
    std::string GetCompleteSuffix() const;

    bool IsDir() const;
    /// !IsDir(), also for an invalid resource.
    bool IsFile() const;
    /// The names of a directory's entries, sorted, a subdirectory's with its trailing '/'.
    std::vector<std::string> GetChildren() const;
    std::vector<BundleResource> GetChildResources() const;

    int GetSize() const;
    int GetCompressedSize() const;
    /// Seconds since the epoch, from the entry's local date and time.
    time_t GetLastModified() const;
    uint32_t GetCrc32() const;

private:
    BundleResource(std::string const& file, std::shared_ptr<BundleArchive const> const& archive);
    BundleResource(int index, std::shared_ptr<BundleArchive const> const& archive);

    void InitializeChildren();

    friend struct BundleArchive;
    friend class BundleResourceContainer;
    friend class BundleResourceStream;
    friend struct ::std::hash<BundleResource>;

    std::size_t Hash() const;
    /// The inflated bytes, or a null pointer for a directory or an invalid resource.
    std::unique_ptr<void, void (*)(void*)> GetData() const;

    std::shared_ptr<BundleResourcePrivate> d;
};

/// Writes GetResourcePath().
US_Framework_EXPORT std::ostream& operator<<(std::ostream& os, BundleResource const& resource);

} // namespace cppmicroservices

US_HASH_FUNCTION_BEGIN(cppmicroservices::BundleResource)
return arg.Hash();
US_HASH_FUNCTION_END

#endif // CPPMICROSERVICES_BUNDLERESOURCE_H
