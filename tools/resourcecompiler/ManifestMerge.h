#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace resourcecompiler
{

// A manifest that is no JSON object, or that gives a key twice: usResourceCompiler3 exits 2.
class ManifestError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct ManifestFile
{
    std::string path;
    std::string text;
};

struct MergedManifest
{
    // One JSON object, indented by four spaces, with a final newline.
    std::string text;
    // The value of "bundle.symbolic_name", its key in any letter case as the framework reads
    // manifest keys; nullopt when no manifest gives one.
    std::optional<nlohmann::ordered_json> symbolicName;
};

// The top-level keys of every manifest in one object, in the order of the files and of their
// text. Throws ManifestError naming the file: text that is no JSON object, a key given twice in
// one object of a file, or a top-level key that two files give.
MergedManifest mergeManifests(const std::vector<ManifestFile>& files);

} // namespace resourcecompiler
