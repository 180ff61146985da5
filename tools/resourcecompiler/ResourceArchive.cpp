/*
 * Gathers zip records in memory and hands them to the writer in the order they were added. New
 * content comes in through addFile, which compresses it and supplies missing parent folders;
 * entries of existing archives come in through merge, which checks them but keeps their stored
 * data. Both paths end in add, which keeps the list of records and the set of names in step. A
 * trailing slash alone tells a folder from a file. resourceEntryName stands apart and turns a path
 * into the name that addFile expects.
 */
#include "ResourceArchive.h"

#include "Bytes.h"
#include "ModuleFile.h"
#include "QuotedInput.h"
#include "ZipFormat.h"
#include "ZipReader.h"

#include <utility>

namespace resourcecompiler
{

namespace
{

using bundlepack::Error;

// The test for an empty name guards back(), which is undefined on an empty string.
bool isFolderName(const std::string& name)
{
    return !name.empty() && name.back() == '/';
}

// The entry's data as the archive stores them, checked: readable by the frameworks, and
// inflating to the size and CRC that the central directory declares.
std::string checkedData(const bundlepack::CentralHeader& central,
                        const bundlepack::LocalHeader& local, std::string_view file)
{
    // Two forms of the data are in play: `data`, the bytes as stored, is returned, while
    // `content`, the inflated form, exists only for the checks.
    const std::string entry = "entry " + velasupport::quoted(central.name);
    if ((central.flags & zipformat::kFlagEncrypted) != 0)
    {
        throw Error(entry + " is encrypted");
    }
    // A zip file states each name twice, and readers differ in which one they use, so a mismatch
    // could show them different files.
    if (local.name != central.name)
    {
        throw Error(entry + " has the name " + velasupport::quoted(local.name) +
                    " in its local header");
    }
    const std::string data(file.substr(local.dataOffset, central.compressedSize));
    std::string content;
    if (central.method == zipformat::kMethodStored)
    {
        content = data;
    }
    else if (central.method == zipformat::kMethodDeflate)
    {
        try
        {
            content =
                bundlepack::inflateRaw(data, central.uncompressedSize, bundlepack::kMaxModuleSize);
        }
        catch (const Error& error)
        {
            throw Error(entry + ": " + error.what());
        }
    }
    else
    {
        throw Error(entry + " uses compression method " + std::to_string(central.method) +
                    "; the frameworks read only stored (0) and deflated (8) entries");
    }
    // For a stored entry the content is the data itself, so this also requires its compressed and
    // uncompressed sizes to be equal.
    if (content.size() != central.uncompressedSize)
    {
        throw Error(entry + " holds " + std::to_string(content.size()) +
                    " bytes, not the declared " + std::to_string(central.uncompressedSize));
    }
    // The CRC in a zip file covers the uncompressed content, which is why even data that is copied
    // unchanged has to be inflated first.
    if (bundlepack::crc32Of(content) != central.crc)
    {
        throw Error(entry + " fails its CRC-32 check");
    }
    return data;
}

} // namespace

// The log function must be callable, as it is called without a test; an empty std::function would
// throw on the first entry.
ResourceArchive::ResourceArchive(int compressionLevel, bundlepack::DosDateTime when,
                                 std::function<void(const std::string&)> log)
    : m_compressionLevel(compressionLevel), m_when(when), m_log(std::move(log))
{
}

// Does not look for duplicates: callers test m_names first, each with its own answer to a name
// that is taken.
void ResourceArchive::add(bundlepack::ZipRecord record)
{
    // The names are UTF-8, as the frameworks read them.
    record.flags |= zipformat::kFlagUtf8;
    // The name has to be recorded before the record is moved into the list, which may leave
    // record.name empty.
    m_names.insert(record.name);
    m_records.push_back(std::move(record));
}

// A folder already present is no error, since many files share their parents.
void ResourceArchive::addFolder(const std::string& name)
{
    if (m_names.count(name) == 0)
    {
        m_log("\t new dir entry " + name);
        add(bundlepack::folderRecord(name, m_when));
    }
}

void ResourceArchive::addFile(const std::string& name, const std::string& content)
{
    if (m_names.count(name) != 0)
    {
        throw Error("A file already exists with the name " + velasupport::quoted(name));
    }
    m_log("Adding file " + name + " ...");
    add(bundlepack::fileRecord(name, content, m_compressionLevel, m_when));
    // For "app/img/a.png" the slashes at 3 and 7 give "app/" and then "app/img/". The last part
    // has no slash after it and so makes no folder.
    for (std::size_t slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', slash + 1))
    {
        addFolder(name.substr(0, slash + 1));
    }
}

// Adds just what the other archive lists: parent folders that it lacks are not supplied, unlike in
// addFile. An exception midway leaves the entries added so far in place, so the object should then
// be given up, as compileArchive does by letting the exception pass.
void ResourceArchive::merge(const std::string& path, std::string_view file)
{
    m_log("Merging zip file " + path + " ...");
    bundlepack::Archive archive;
    try
    {
        archive = bundlepack::readArchive(file, path);
    }
    catch (const Error& error)
    {
        throw Error(std::string("Could not initialize zip archive ") + error.what());
    }
    for (std::size_t index = 0; index < archive.central.size(); ++index)
    {
        const bundlepack::CentralHeader& central = archive.central[index];
        if (central.name.empty())
        {
            throw Error(path + ": an entry without a name");
        }
        m_log("\tmerging: " + central.name + " (from " + path + ")");
        // Must precede the duplicate test, which would otherwise refuse every archive sharing a
        // folder with this one. The names include the slash, so a file "a" and a folder "a/" do
        // not clash.
        if (isFolderName(central.name) && m_names.count(central.name) != 0)
        {
            continue;
        }
        if (m_names.count(central.name) != 0)
        {
            throw Error("Found duplicate file with name " + velasupport::quoted(central.name) +
                        " in " + path);
        }
        bundlepack::ZipRecord record;
        try
        {
            // The two header lists are parallel: local[index] belongs to central[index].
            record.data = checkedData(central, archive.local[index], file);
        }
        catch (const Error& error)
        {
            // checkedData knows only the entry, so the archive's path is put in front here.
            throw Error(path + ": " + error.what());
        }
        record.name = central.name;
        record.versionMadeBy = central.versionMadeBy;
        record.versionNeeded = central.versionNeeded;
        // The other flags of the source entry are not carried over; add sets the UTF-8 flag in any
        // case.
        record.flags = central.flags & zipformat::kFlagUtf8;
        record.method = central.method;
        // The entry keeps the time it had in its archive; m_when applies only to files and folders
        // created here.
        record.modified = central.modified;
        record.crc = central.crc;
        record.uncompressedSize = central.uncompressedSize;
        record.externalAttributes = central.externalAttributes;
        add(std::move(record));
    }
    m_log("Finished merging files from " + path);
}

std::string ResourceArchive::bytes() const
{
    return bundlepack::writeRecords(m_records);
}

// Names come in the order of adding, not sorted as in m_names.
std::vector<std::string> ResourceArchive::fileNames() const
{
    std::vector<std::string> names;
    for (const bundlepack::ZipRecord& record : m_records)
    {
        if (!isFolderName(record.name))
        {
            names.push_back(record.name);
        }
    }
    return names;
}

std::vector<std::string> ResourceArchive::folderNames() const
{
    std::vector<std::string> names;
    for (const bundlepack::ZipRecord& record : m_records)
    {
        if (isFolderName(record.name))
        {
            names.push_back(record.name);
        }
    }
    return names;
}

// Rebuilds the path part by part: "./img//a.png" in bundle "app" has the parts ".", "img", "" and
// "a.png", and becomes "app/img/a.png". The current folder and doubled slashes thus leave no trace
// in the archive.
std::string resourceEntryName(const std::string& bundleName, const std::string& path)
{
    if (!path.empty() && path[0] == '/')
    {
        throw Error("Relative path to resource file required. " + velasupport::quoted(path) +
                    " is absolute");
    }
    std::string name = bundleName;
    std::size_t start = 0;
    // The last part ends at path.size(), which sets start one past it and ends the loop. An empty
    // path passes through once and adds nothing.
    while (start <= path.size())
    {
        std::size_t end = path.find('/', start);
        end = end == std::string::npos ? path.size() : end;
        const std::string part = path.substr(start, end - start);
        // Refused rather than resolved, so even "a/../b", which stays inside the folder, is an
        // error.
        if (part == "..")
        {
            throw Error("The resource file " + velasupport::quoted(path) +
                        " lies outside the current folder (a \"..\" in its path)");
        }
        if (!part.empty() && part != ".")
        {
            name += "/" + part;
        }
        start = end + 1;
    }
    // Nothing was appended, as for "", "." or "./".
    if (name == bundleName)
    {
        throw Error("The resource file " + velasupport::quoted(path) + " names no file");
    }
    return name;
}

} // namespace resourcecompiler
