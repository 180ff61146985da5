/*
 * Turns zip entries into per-bundle views that can be looked up, searched by pattern and read.
 * ForDirectories groups the entries by the text before their first '/', and the constructor builds
 * two indexes from each group: a name list sorted for walking directories and a map of lowercased
 * names for single lookups. Both lead to positions in the shared zip's entry list, which Entry,
 * RelativeName and Read take. FindResources normalizes its path, resolves it with Find, then walks
 * down through Children.
 */
#include "archive/BundleResourceArchive.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

namespace cppmicroservices
{

namespace
{
std::string Folded(std::string text)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char may hold for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool StartsWith(std::string const& text, std::string const& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The library's file pattern: the parts between '*' must all occur in the name, in order, and
// nothing anchors them at its start or end.
bool MatchesPattern(std::string const& name, std::string const& pattern)
{
    // For "a*b" and the name "xayb", "a" is found at 1, the search moves on to 2, and "b" is found
    // at 3. An empty pattern or "*" has no nonempty part and so matches every name.
    std::size_t position = 0;
    std::size_t partStart = 0;
    while (partStart <= pattern.size())
    {
        std::size_t partEnd = pattern.find('*', partStart);
        if (partEnd == std::string::npos)
        {
            partEnd = pattern.size();
        }
        if (partEnd > partStart)
        {
            auto const found = name.find(pattern.data() + partStart, position, partEnd - partStart);
            if (found == std::string::npos)
            {
                return false;
            }
            // Searching on from behind the part keeps parts from overlapping: "ab*bc" does not
            // match "abc".
            position = found + (partEnd - partStart);
        }
        partStart = partEnd + 1;
    }
    return true;
}

// The last element of a relative path, without a directory's trailing '/'.
std::string LastElement(std::string const& path)
{
    // For "data/sub/", end is 8, the slash before it is at 4, and the result is "sub". The root's
    // empty path gives an empty string.
    std::size_t const end = !path.empty() && path.back() == '/' ? path.size() - 1 : path.size();
    std::size_t const slash = path.rfind('/', end == 0 ? 0 : end - 1);
    std::size_t const begin = slash == std::string::npos || slash >= end ? 0 : slash + 1;
    return path.substr(begin, end - begin);
}
} // namespace

BundleArchive::BundleArchive(std::shared_ptr<archive::ZipArchive const> zipArchive,
                             std::string const& directory, std::vector<std::size_t> const& entries)
    : zip(std::move(zipArchive)), prefix(directory + "/")
{
    names.reserve(entries.size());
    for (std::size_t const i : entries)
    {
        // Each indexed name must start with the prefix, as ForDirectories ensures by its grouping.
        // The directory's own entry "main/" becomes "", the root.
        std::string relative = zip->Entries()[i].name.substr(prefix.size());
        // emplace leaves an existing key alone, so of names equal but for case the first entry
        // wins. The sorted list below still holds both spellings.
        byFoldedName.emplace(Folded(relative), static_cast<int>(i));
        names.emplace_back(std::move(relative), static_cast<int>(i));
    }
    // Of equal names the first entry stays, as for lookups.
    std::stable_sort(names.begin(), names.end(),
                     [](auto const& a, auto const& b) { return a.first < b.first; });
    // std::unique keeps the first of each run, which is the earliest zip entry because the sort is
    // stable.
    names.erase(std::unique(names.begin(), names.end(),
                            [](auto const& a, auto const& b) { return a.first == b.first; }),
                names.end());
}

std::vector<std::shared_ptr<BundleArchive const>>
BundleArchive::ForDirectories(std::shared_ptr<archive::ZipArchive const> const& zip,
                              std::vector<std::string> const& directories)
{
    // The keys are views into the zip's own entry names, which stay alive through `zip` for the
    // whole call.
    std::unordered_map<std::string_view, std::vector<std::size_t>> byDirectory;
    auto const& entries = zip->Entries();
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        // "main/data/a.txt" goes to "main". A name with no '/' or with a leading one belongs to no
        // bundle.
        auto const slash = entries[i].name.find('/');
        if (slash != std::string::npos && slash != 0)
        {
            byDirectory[std::string_view(entries[i].name.data(), slash)].push_back(i);
        }
    }
    std::vector<std::shared_ptr<BundleArchive const>> archives;
    archives.reserve(directories.size());
    // The result has one archive for each requested directory, in the same order. A directory
    // without entries gets an empty archive, where not even the root is found.
    for (auto const& directory : directories)
    {
        auto const found = byDirectory.find(directory);
        archives.push_back(std::make_shared<BundleArchive const>(
            zip, directory,
            found == byDirectory.end() ? std::vector<std::size_t>() : found->second));
    }
    return archives;
}

BundleResource BundleArchive::GetResource(std::shared_ptr<BundleArchive const> const& archive,
                                          std::string const& path)
{
    if (!archive)
    {
        return BundleResource();
    }
    return BundleResource(Normalize(path), archive);
}

std::vector<BundleResource>
BundleArchive::FindResources(std::shared_ptr<BundleArchive const> const& archive,
                             std::string const& path, std::string const& filePattern, bool recurse)
{
    std::vector<BundleResource> found;
    if (!archive)
    {
        return found;
    }
    // Directory entries carry a trailing '/', so "data" must become "data/" before the lookup. The
    // root stays "".
    std::string directory = Normalize(path);
    if (!directory.empty() && directory.back() != '/')
    {
        directory.push_back('/');
    }
    int const start = archive->Find(directory);
    if (start < 0 || !archive->Entry(start).IsDirectory())
    {
        return found;
    }
    // The pattern sees the last element alone, so "data/sub/" is tested as "sub".
    auto const matches = [&](int index)
    { return MatchesPattern(LastElement(archive->RelativeName(index)), filePattern); };
    // Depth first with a stack of its own (an archive may nest deeply); a directory comes after
    // its contents, as with the library.
    struct Level
    {
        std::vector<int> children;
        std::size_t next;
        // The entry index of the directory being listed, or -1 for the starting one, which is
        // never reported itself.
        int directory;
    };
    std::vector<Level> levels;
    // The walk goes on with the entry's stored name, not the caller's: Find ignores case, but
    // Children compares exactly.
    levels.push_back(Level{archive->Children(archive->RelativeName(start)), 0, -1});
    while (!levels.empty())
    {
        Level& level = levels.back();
        if (level.next == level.children.size())
        {
            // Taken before pop_back, which destroys the level that the reference points to.
            int const finished = level.directory;
            levels.pop_back();
            if (finished >= 0 && matches(finished))
            {
                found.push_back(BundleResource(finished, archive));
            }
            continue;
        }
        // `next` must advance before the push_back below, which may move the levels and leave the
        // reference dangling.
        int const child = level.children[level.next++];
        // A subdirectory is entered whether or not it matches, and is tested itself once its level
        // is finished. Without `recurse` it is tested here like a file.
        if (recurse && archive->Entry(child).IsDirectory())
        {
            levels.push_back(Level{archive->Children(archive->RelativeName(child)), 0, child});
        }
        else if (matches(child))
        {
            found.push_back(BundleResource(child, archive));
        }
    }
    return found;
}

// Expects a normalized path, with the trailing '/' for a directory; "data" does not find "data/".
int BundleArchive::Find(std::string const& path) const
{
    auto const it = byFoldedName.find(Folded(path));
    return it == byFoldedName.end() ? -1 : it->second;
}

std::vector<int> BundleArchive::Children(std::string const& path) const
{
    auto const byName = [](std::pair<std::string, int> const& entry, std::string const& name)
    { return entry.first < name; };
    std::vector<int> children;
    // In sorted order the names that begin with `path` are adjacent, and the directory's own
    // entry, if present, comes first.
    auto it = std::lower_bound(names.begin(), names.end(), path, byName);
    if (it != names.end() && it->first == path)
    {
        ++it;
    }
    while (it != names.end() && StartsWith(it->first, path))
    {
        // A direct child has no '/' after the directory's path but a directory's own last one.
        auto const slash = it->first.find('/', path.size());
        // Under "data/", both "data/a.txt" and "data/sub/" are children, while "data/sub/b.txt" is
        // not.
        if (slash == std::string::npos || slash + 1 == it->first.size())
        {
            children.push_back(it->second);
        }
        if (slash == std::string::npos)
        {
            ++it;
            continue;
        }
        // The rest of this subdirectory's range holds no direct child: skip it whole.
        std::string const pastSubdirectory = it->first.substr(0, slash) + char('/' + 1);
        // '0' follows '/' in ASCII, so "data/sub0" sorts behind every name that begins with
        // "data/sub/". Starting at it + 1 guarantees progress.
        it = std::lower_bound(it + 1, names.end(), pastSubdirectory, byName);
    }
    return children;
}

std::string BundleArchive::Read(int index) const
{
    try
    {
        // A ZipError is rethrown with the entry and archive named; other exceptions pass through
        // unchanged.
        return zip->Read(Entry(index), std::numeric_limits<std::uint32_t>::max());
    }
    catch (archive::ZipError const& e)
    {
        throw std::runtime_error("Could not read the resource " + Entry(index).name +
                                 " of the bundle archive " + zip->Name() + ": " + e.Fault());
    }
}

std::string BundleArchive::Normalize(std::string const& path)
{
    std::string normalized;
    normalized.reserve(path.size());
    for (char const c : path)
    {
        // A '/' is dropped when nothing has been kept yet or the last kept character is one:
        // "//data///a/" becomes "data/a/". A trailing '/' survives.
        if (c == '/' && (normalized.empty() || normalized.back() == '/'))
        {
            continue;
        }
        normalized.push_back(c);
    }
    return normalized;
}

} // namespace cppmicroservices
