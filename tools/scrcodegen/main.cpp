// SCRCodeGen3: the C++ glue of a Declarative Services bundle from its manifest's "scr"
// description, with the library's command line. See README.md.
#include "ComponentManifest.h"
#include "GlueWriter.h"
#include "ManifestCheck.h"
#include "ModuleFile.h"
#include "OptionParser.h"
#include "WriteAll.h"
#include "ZipFormat.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

namespace
{

// The library's tool exits with -1 for every fault.
constexpr int kExitFault = 255;

const char* const kUsage =
    "usage: SCRCodeGen3 --manifest FILE --out-file FILE --include-headers HEADER...\n"
    "\n"
    "Writes to --out-file the Declarative Services entry points of the components that the\n"
    "\"scr\" description of the bundle manifest FILE declares: NewInstance_<name> and\n"
    "DeleteInstance_<name> for each, with <name> the component's name (its implementation\n"
    "class by default) with every \"::\" replaced by \"_\". The file includes each HEADER, which\n"
    "must declare the implementation classes and their interfaces. A manifest that Declarative\n"
    "Services would not take is refused (exit status 255) and nothing is written.\n";

// The long names are the keys under which run looks the values up. A short name of 0 means that
// there is none: a command-line word cannot contain that character, so it never matches.
const std::vector<velasupport::OptionDeclaration> kOptions = {
    {'h', "help", velasupport::OptionDeclaration::Kind::Flag},
    {0, "manifest", velasupport::OptionDeclaration::Kind::Single},
    {0, "out-file", velasupport::OptionDeclaration::Kind::Single},
    {0, "include-headers", velasupport::OptionDeclaration::Kind::List},
};

// The reference points into `parsed`, which must outlive it; run keeps its ParsedOptions until it
// returns.
const std::string& required(const velasupport::ParsedOptions& parsed, const std::string& name)
{
    const std::string* value = parsed.single(name);
    if (value == nullptr)
    {
        throw std::runtime_error("Cannot find option --" + name);
    }
    return *value;
}

int run(int argc, char** argv)
{
    const velasupport::ParsedOptions parsed = velasupport::parseOptions(argc, argv, 1, kOptions);
    // Tested before the required options, so --help works alone. A malformed command line still
    // fails first, in parseOptions.
    if (parsed.has("help"))
    {
        if (!velasupport::writeAll(STDOUT_FILENO, kUsage))
        {
            throw std::runtime_error(std::string("cannot write to the standard output: ") +
                                     std::strerror(errno));
        }
        return 0;
    }
    const std::string& manifestPath = required(parsed, "manifest");
    const std::string& outPath = required(parsed, "out-file");
    // Absence has to be tested with has(), because list() returns an empty list for an option that
    // was not given.
    if (!parsed.has("include-headers"))
    {
        throw std::runtime_error("Cannot find option --include-headers");
    }
    const std::vector<std::string>& headers = parsed.list("include-headers");
    for (const std::string& header : headers)
    {
        // Reached by "--include-headers=" or by an empty quoted argument, both of which the parser
        // accepts as a value.
        if (header.empty())
        {
            throw std::runtime_error("--include-headers: an empty header name");
        }
    }

    // Declared outside the try block because its bytes and its identity are both needed further
    // down.
    bundlepack::FileContent manifest;
    try
    {
        manifest = bundlepack::readFile(manifestPath, zipformat::kMaxManifestSize);
    }
    catch (const std::exception& error)
    {
        throw std::runtime_error(std::string("Failed to open manifest file: ") + error.what());
    }
    // Left outside the try blocks so that a ManifestError reaches main with its message unchanged,
    // without a prefix about opening files.
    const std::vector<scrcodegen::ComponentGlue> components =
        scrcodegen::readComponents(bundlepack::parseManifest(manifest.bytes, manifestPath));
    // The whole text is built before the output path is touched, so a refused manifest leaves an
    // existing output file as it was. Only the last part of the path is passed on:
    // "build/x/manifest.json" appears as "manifest.json".
    const std::string glue = scrcodegen::writeGlue(
        components, headers, std::filesystem::path(manifestPath).filename().string());
    try
    {
        bundlepack::replaceFile(outPath, glue, 0644,
                                {{"the manifest " + manifestPath, manifest.identity}});
    }
    catch (const std::exception& error)
    {
        throw std::runtime_error("Could not open out file at " + outPath + ": " + error.what());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // ManifestError and OptionError both derive from std::runtime_error, so this one handler turns
    // them, and the errors thrown in run, into a single message and the same exit status.
    try
    {
        return run(argc, argv);
    }
    catch (const std::exception& error)
    {
        std::cerr << error.what() << '\n';
        return kExitFault;
    }
}
