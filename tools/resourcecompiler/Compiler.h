#pragma once

#include "CommandLine.h"
#include "ModuleFile.h"

#include <functional>
#include <string>
#include <vector>

namespace resourcecompiler
{

// The archive of a request, and the files it was made from, which no output may replace.
struct CompiledArchive
{
    std::string bytes;
    std::vector<bundlepack::Input> inputs;
};

// Gathers the request's archive as the library's tool does: the merged manifests as
// "<name>/manifest.json" and the folder "<name>/", then the resource files, then the entries of
// the archives to merge, each kind in sorted order. Nothing is written. Throws ManifestError
// (exit status 2) or bundlepack::Error (1); `log` hears the --verbose lines.
CompiledArchive compileArchive(const Request& request,
                               const std::function<void(const std::string&)>& log);

// Writes the archive where the request asks: the --out-file, the end of the --bundle-file.
void writeArchive(const Request& request, const CompiledArchive& archive,
                  const std::function<void(const std::string&)>& log);

} // namespace resourcecompiler
