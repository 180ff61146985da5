/*
 * Builds the bundle archives and manifests the benchmarks use and writes them to disk. Each input
 * file becomes one stored record with the same fixed time and version fields, and writeRecords
 * turns the collected records into the archive's bytes.
 */
#include "support/BundleFiles.h"

#include "BuildTime.h"
#include "ZipFormat.h"
#include "ZipWriter.h"

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <utility>

namespace benchsupport
{

namespace
{

// 1980-01-01 00:00, the earliest DOS date: the files are the same on every run.
constexpr bundlepack::DosDateTime kEntryTime{0, 0x21};
// The version made by that these files have always carried (2.0, MS-DOS).
constexpr std::uint16_t kMadeBy = 20;

} // namespace

std::string zipArchive(const std::vector<ZipFile>& files)
{
    std::vector<bundlepack::ZipRecord> records;
    records.reserve(files.size());
    for (const auto& file : files)
    {
        const bool folder = !file.name.empty() && file.name.back() == '/';
        bundlepack::ZipRecord record =
            folder ? bundlepack::folderRecord(file.name, kEntryTime)
                   : bundlepack::fileRecord(file.name, file.data, 0, kEntryTime);
        // Set after the record is made, so that it replaces whatever the helper chose.
        record.versionMadeBy = kMadeBy;
        record.versionNeeded = zipformat::kVersionStored;
        records.push_back(std::move(record));
    }
    return bundlepack::writeRecords(records);
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // close() flushes what is still buffered, so the check below also catches a failed flush.
    out.close();
    if (!out)
    {
        throw std::runtime_error("cannot write " + path);
    }
}

std::string bundleManifest(const std::string& symbolicName, const std::string& extra)
{
    // The comma comes only with extra members, as JSON allows no trailing one.
    return "{\"bundle.symbolic_name\": \"" + symbolicName + "\", \"bundle.version\": \"1.0.0\"" +
           (extra.empty() ? "" : ", " + extra) + "}";
}

} // namespace benchsupport
