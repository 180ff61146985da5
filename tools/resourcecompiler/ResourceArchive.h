#pragma once

#include "BuildTime.h"
#include "ZipWriter.h"

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace resourcecompiler
{

// The entries of the archive that usResourceCompiler3 writes, as they are gathered: the bundle's
// files with their folders, and the entries of archives merged in; each name once.
class ResourceArchive
{
public:
    // Files are deflated at `compressionLevel` (0 stores them); `log` hears one line for each
    // entry added, which --verbose shows.
    ResourceArchive(int compressionLevel, bundlepack::DosDateTime when,
                    std::function<void(const std::string&)> log);

    // The file under its entry name, then each folder above it that the archive lacks, the
    // outermost first. Throws bundlepack::Error for a name that the archive holds already.
    void addFile(const std::string& name, const std::string& content);

    // Every entry of the archive that ends `file`, in its order, its data copied as stored once
    // its CRC is checked; a folder that the archive holds already is skipped. Throws
    // bundlepack::Error naming `path`: no archive, a file that the archive holds already, an
    // entry that no framework reads (encrypted, or neither stored nor deflated).
    void merge(const std::string& path, std::string_view file);

    std::string bytes() const;
    std::vector<std::string> fileNames() const;
    std::vector<std::string> folderNames() const;

private:
    void addFolder(const std::string& name);
    void add(bundlepack::ZipRecord record);

    int m_compressionLevel;
    bundlepack::DosDateTime m_when;
    std::function<void(const std::string&)> m_log;
    std::vector<bundlepack::ZipRecord> m_records;
    std::set<std::string> m_names;
};

// The entry name of a resource file given as `path`: "<bundleName>/<path>" without its "."
// parts. Throws bundlepack::Error for an absolute path and for one with a ".." part, which
// would leave the bundle's folder.
std::string resourceEntryName(const std::string& bundleName, const std::string& path);

} // namespace resourcecompiler
