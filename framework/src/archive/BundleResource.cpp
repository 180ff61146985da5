/*
 * Describes one file or directory inside a bundle's archive: its path parts, sizes, time, children
 * and content. Both constructors, by path or by entry index, build the record `d` and then list a
 * directory's children; the remaining methods only read `d`. A path that is not found leaves `d`
 * null, and the getters then answer with empty strings, zeros or empty lists. Copies of a resource
 * share one record, which keeps the archive alive.
 */
#include "cppmicroservices/BundleResource.h"

#include "archive/BundleResourceArchive.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace cppmicroservices
{

/// A resource found in its archive: the entry and the path it was asked for (relative, in the
/// caller's spelling, which lookups let differ in case from the entry's).
class BundleResourcePrivate
{
public:
    BundleResourcePrivate(std::shared_ptr<BundleArchive const> a, int i, std::string p)
        : archive(std::move(a)), index(i), path(std::move(p))
    {
    }

    // The reference points into the archive, so it must not be used after the last owner of that
    // archive is gone.
    archive::ZipEntry const& Entry() const { return archive->Entry(index); }

    std::shared_ptr<BundleArchive const> const archive;
    int const index;
    std::string const path;
    std::vector<std::string> children; // relative to `path`; set once, at construction
};

namespace
{
// The name part of a relative path: empty for a directory.
std::string NameOf(std::string const& path)
{
    // "res/a.txt" gives "a.txt", and "res/" gives an empty name because nothing follows the last
    // slash.
    auto const slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An MS-DOS date and time, read as local time, as ZIP tools write it.
time_t DosTime(std::uint16_t date, std::uint16_t time)
{
    std::tm parts{};
    // DOS years count from 1980 and tm_year from 1900, hence the 80; DOS months start at 1 and
    // tm_mon at 0. A date of 0x5a41 holds 45, 2 and 1, which is 1 February 2025.
    parts.tm_year = ((date >> 9) & 0x7f) + 80;
    parts.tm_mon = ((date >> 5) & 0x0f) - 1;
    parts.tm_mday = date & 0x1f;
    parts.tm_hour = (time >> 11) & 0x1f;
    parts.tm_min = (time >> 5) & 0x3f;
    // Seconds are stored halved to fit five bits, so times are exact only to two seconds.
    parts.tm_sec = (time & 0x1f) * 2;
    // A negative value makes mktime work out itself whether daylight saving time applied on that
    // date.
    parts.tm_isdst = -1;
    return std::mktime(&parts);
}
} // namespace

BundleResource::BundleResource() = default;
BundleResource::BundleResource(BundleResource const& resource) = default;

BundleResource::BundleResource(std::string const& file,
                               std::shared_ptr<BundleArchive const> const& archive)
{
    int const index = archive->Find(file);
    // A negative index means no entry matched; `d` then stays null and the resource is invalid.
    if (index >= 0)
    {
        d = std::make_shared<BundleResourcePrivate>(archive, index, file);
        InitializeChildren();
    }
}

// The index is not checked here, so it must name an entry of this archive. The path takes the
// entry's own spelling, as there is no caller's spelling to keep.
BundleResource::BundleResource(int index, std::shared_ptr<BundleArchive const> const& archive)
    : d(std::make_shared<BundleResourcePrivate>(archive, index, archive->RelativeName(index)))
{
    InitializeChildren();
}

void BundleResource::InitializeChildren()
{
    if (!IsDir())
    {
        return;
    }
    std::string const entryPath = d->archive->RelativeName(d->index);
    for (int const child : d->archive->Children(entryPath))
    {
        // Cutting off the parent's path leaves a relative name: with entryPath "res/", the child
        // "res/a.txt" is stored as "a.txt".
        d->children.push_back(d->archive->RelativeName(child).substr(entryPath.size()));
    }
}

bool BundleResource::operator<(BundleResource const& resource) const
{
    return GetResourcePath() < resource.GetResourcePath();
}

// Archives are compared by identity, so the same path in two archive objects gives different
// resources. Two invalid resources are equal.
bool BundleResource::operator==(BundleResource const& resource) const
{
    if (!d || !resource.d)
    {
        return !d && !resource.d;
    }
    return d->archive == resource.d->archive && d->path == resource.d->path;
}

bool BundleResource::operator!=(BundleResource const& resource) const
{
    return !(*this == resource);
}

bool BundleResource::IsValid() const
{
    return d != nullptr;
}

BundleResource::operator bool() const
{
    return IsValid();
}

std::string BundleResource::GetName() const
{
    return d ? NameOf(d->path) : std::string();
}

// "res/a.txt" gives "/res/" and "a.txt" gives "/". The trailing slash is kept, so GetPath()
// followed by GetName() is GetResourcePath().
std::string BundleResource::GetPath() const
{
    if (!d)
    {
        return std::string();
    }
    auto const slash = d->path.rfind('/');
    return "/" + (slash == std::string::npos ? std::string() : d->path.substr(0, slash + 1));
}

std::string BundleResource::GetResourcePath() const
{
    return d ? "/" + d->path : std::string();
}

// The four name parts differ in which dot they cut at. For "a.tar.gz" the base name is "a", the
// complete base name "a.tar", the suffix "gz" and the complete suffix "tar.gz".
std::string BundleResource::GetBaseName() const
{
    std::string const name = GetName();
    return name.substr(0, name.find('.'));
}

std::string BundleResource::GetCompleteBaseName() const
{
    std::string const name = GetName();
    // Without a dot, rfind returns npos and substr keeps the whole name.
    return name.substr(0, name.rfind('.'));
}

std::string BundleResource::GetSuffix() const
{
    std::string const name = GetName();
    auto const dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string BundleResource::GetCompleteSuffix() const
{
    std::string const name = GetName();
    auto const dot = name.find('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

bool BundleResource::IsDir() const
{
    return d && d->Entry().IsDirectory();
}

bool BundleResource::IsFile() const
{
    return !IsDir();
}

std::vector<std::string> BundleResource::GetChildren() const
{
    return d ? d->children : std::vector<std::string>();
}

std::vector<BundleResource> BundleResource::GetChildResources() const
{
    std::vector<BundleResource> resources;
    if (d)
    {
        for (auto const& child : d->children)
        {
            // Each child is looked up again by its full path, so it carries this resource's
            // spelling of the directory. A child directory lists its own children at this point,
            // but the listing goes no deeper.
            resources.push_back(BundleResource(d->path + child, d->archive));
        }
    }
    return resources;
}

int BundleResource::GetSize() const
{
    return d ? static_cast<int>(d->Entry().uncompressedSize) : 0;
}

int BundleResource::GetCompressedSize() const
{
    return d ? static_cast<int>(d->Entry().compressedSize) : 0;
}

time_t BundleResource::GetLastModified() const
{
    // The conversion runs on each call and uses the process's time zone, so the same entry can
    // give another value under a different zone.
    return d ? DosTime(d->Entry().modifiedDate, d->Entry().modifiedTime) : 0;
}

uint32_t BundleResource::GetCrc32() const
{
    return d ? d->Entry().crc32 : 0;
}

std::size_t BundleResource::Hash() const
{
    if (!d)
    {
        return 0;
    }
    // Combines the same two values that operator== compares, so equal resources hash alike; change
    // both together.
    return std::hash<std::string>()(d->path) ^ std::hash<BundleArchive const*>()(d->archive.get());
}

// Returns a copy that the caller owns and that std::free releases; it is null for a directory or
// an invalid resource.
std::unique_ptr<void, void (*)(void*)> BundleResource::GetData() const
{
    std::unique_ptr<void, void (*)(void*)> data(nullptr, std::free);
    if (!d || IsDir())
    {
        return data;
    }
    std::string const bytes = d->archive->Read(d->index);
    // One byte more, so that an empty resource still gets a buffer of its own.
    data.reset(std::malloc(bytes.size() + 1));
    if (!data)
    {
        throw std::bad_alloc();
    }
    // The extra byte is left unset, so the buffer is not null-terminated and readers must rely on
    // the size.
    std::memcpy(data.get(), bytes.data(), bytes.size());
    return data;
}

std::ostream& operator<<(std::ostream& os, BundleResource const& resource)
{
    return os << resource.GetResourcePath();
}

} // namespace cppmicroservices
