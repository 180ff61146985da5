#pragma once

#include <string>
#include <vector>

// The benchmarks' bundle files, their archives written by bundle-pack's writer: stored entries
// only, nothing but what both libraries' readers need. An activator-less bundle is then a file
// that holds "<name>/manifest.json".
namespace benchsupport
{

struct ZipFile
{
    std::string name;
    std::string data;
};

// The archive's bytes; a name ending in '/' is a folder entry.
std::string zipArchive(const std::vector<ZipFile>& files);

// Writes `bytes` to `path`; throws std::runtime_error when it cannot.
void writeFile(const std::string& path, const std::string& bytes);

// The manifest of an activator-less bundle with that symbolic name, and any further members
// (JSON text of key/value pairs, without braces).
std::string bundleManifest(const std::string& symbolicName, const std::string& extra = "");

} // namespace benchsupport
