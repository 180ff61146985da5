#pragma once

#include <optional>
#include <set>
#include <stdexcept>
#include <string>

namespace resourcecompiler
{

// What one run of usResourceCompiler3 is asked to do. The inputs of each kind are taken in
// sorted order and each once, however often and in whatever order they were given, so that the
// archive does not depend on the order of a build's lists.
struct Request
{
    bool verbose = false;
    std::optional<std::string> bundleName;
    int compressionLevel = 6;
    std::optional<std::string> outFile;
    std::optional<std::string> bundleFile;
    std::set<std::string> resources;
    std::set<std::string> zips;
    std::set<std::string> manifests;
};

// A command line that asks for nothing sensible; main prints it after "Error: ".
class UsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

extern const char* const kUsage;

// The request of a command line; nullopt when it asks for the usage (--help). Throws UsageError.
std::optional<Request> parseCommandLine(int argc, char** argv);

} // namespace resourcecompiler
