/*
 * Turns the argument vector into a Request, or into a UsageError that says what is wrong. A table
 * of options drives a general parser, whose result holds plain strings; small helpers then check
 * single values, and parseCommandLine checks the options against each other. No file is opened
 * here, so a path is only tested for being empty. A call for help ends the work before those
 * checks, so it succeeds beside a bad level or without an output, though not beside arguments that
 * the parser itself rejects.
 */
#include "CommandLine.h"

#include "OptionParser.h"
#include "QuotedInput.h"

#include <vector>

namespace resourcecompiler
{

// The text repeats facts kept elsewhere: the default level 6 is the initial value of
// Request::compressionLevel, and the option names are those of kOptions. A change there needs one
// here.
const char* const kUsage =
    "usResourceCompiler3: Resource and manifest zip utility\n"
    "\n"
    "usage: usResourceCompiler3 [OPTIONS]\n"
    "\n"
    "  -h, --help                     print this help and exit\n"
    "  -V, --verbose                  say what is added, merged and written, on stderr\n"
    "  -n, --bundle-name NAME         the bundle's name, as in its US_BUNDLE_NAME definition:\n"
    "                                 the folder of its resources in the archive\n"
    "  -c, --compression-level 0-9    deflate level; 0 stores the files (default 6)\n"
    "  -o, --out-file ZIP             write the archive to ZIP, replacing it\n"
    "  -r, --res-add FILE...          add FILE, a path relative to the current folder, as\n"
    "                                 NAME/FILE, with its folders (needs --bundle-name)\n"
    "  -z, --zip-add ZIP...           merge the entries of the archive ZIP\n"
    "  -m, --manifest-add FILE...     merge the JSON objects of the manifests into\n"
    "                                 NAME/manifest.json; without --bundle-name, NAME is\n"
    "                                 their \"bundle.symbolic_name\"\n"
    "  -b, --bundle-file FILE         put the archive at the end of FILE, a bundle's library\n"
    "                                 or program, replacing one appended before\n"
    "\n"
    "At least one of --out-file and --bundle-file is required. Exit status: 0 done, 1 a bad\n"
    "command line or input, 2 a manifest that is no JSON object or repeats a key.\n"
    "The entry times are SOURCE_DATE_EPOCH when it is set, otherwise the current time.\n";

namespace
{

using velasupport::OptionDeclaration;

// The long names are also the keys by which parseCommandLine asks for the results, so renaming an
// option means changing its lookup too.
const std::vector<OptionDeclaration> kOptions = {
    {'h', "help", OptionDeclaration::Kind::Flag},
    {0, "help-all", OptionDeclaration::Kind::Flag},
    {'V', "verbose", OptionDeclaration::Kind::Flag},
    {'n', "bundle-name", OptionDeclaration::Kind::Single},
    {'c', "compression-level", OptionDeclaration::Kind::Single},
    {'o', "out-file", OptionDeclaration::Kind::Single},
    {'r', "res-add", OptionDeclaration::Kind::List},
    {'z', "zip-add", OptionDeclaration::Kind::List},
    {'m', "manifest-add", OptionDeclaration::Kind::List},
    {'b', "bundle-file", OptionDeclaration::Kind::Single},
};

// Takes exactly one digit character: "9" gives '9' - '0' = 9, while "10", "06", "-1" and the empty
// string are refused. As no general number conversion takes place, there is no overflow or
// trailing text to handle.
int compressionLevel(const std::string& text)
{
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '9')
    {
        return text[0] - '0';
    }
    throw UsageError("--compression-level: Value " + velasupport::quoted(text) +
                     " not in range [0 - 9]");
}

// Keeps an absent option apart from an empty value: the first is nullopt and may be fine, the
// second is an error, as with --out-file "".
std::optional<std::string> nonEmpty(const velasupport::ParsedOptions& parsed,
                                    const std::string& name)
{
    const std::string* value = parsed.single(name);
    if (value == nullptr)
    {
        return std::nullopt;
    }
    if (value->empty())
    {
        throw UsageError("--" + name + " must not be empty");
    }
    return *value;
}

std::set<std::string> inputs(const velasupport::ParsedOptions& parsed, const std::string& name)
{
    const std::vector<std::string>& given = parsed.list(name);
    for (const std::string& path : given)
    {
        if (path.empty())
        {
            throw UsageError("--" + name + ": an empty path");
        }
    }
    // The set does the sorting and the dropping of repeats: b a b becomes {a, b}. Paths are
    // compared as text, so "a" and "./a" remain two inputs.
    return {given.begin(), given.end()};
}

} // namespace

std::optional<Request> parseCommandLine(int argc, char** argv)
{
    velasupport::ParsedOptions parsed;
    try
    {
        parsed = velasupport::parseOptions(argc, argv, 1, kOptions);
    }
    catch (const velasupport::OptionError& error)
    {
        // Rethrown as UsageError, so that callers meet one type for a bad command line, whichever
        // stage found it.
        throw UsageError(error.what());
    }
    // Must come before the test for an output, or --help alone would be refused for lacking one.
    if (parsed.has("help") || parsed.has("help-all"))
    {
        return std::nullopt;
    }
    Request request;
    request.verbose = parsed.has("verbose");
    if (const std::string* level = parsed.single("compression-level"))
    {
        request.compressionLevel = compressionLevel(*level);
    }
    request.outFile = nonEmpty(parsed, "out-file");
    request.bundleFile = nonEmpty(parsed, "bundle-file");
    if (!request.outFile && !request.bundleFile)
    {
        throw UsageError("At least one of the options (--bundle-file | --out-file) is required. "
                         "Check usage.");
    }
    // An empty name counts as not given, unlike an empty output path, so a manifest may still
    // supply the name.
    if (const std::string* name = parsed.single("bundle-name"); name != nullptr && !name->empty())
    {
        request.bundleName = *name;
    }
    request.resources = inputs(parsed, "res-add");
    request.zips = inputs(parsed, "zip-add");
    request.manifests = inputs(parsed, "manifest-add");
    // A name that a manifest could supply does not help here: resources need the option itself,
    // and compileArchive relies on that.
    if (!request.resources.empty() && !request.bundleName)
    {
        throw UsageError("If --res-add is provided, --bundle-name must be provided.");
    }
    return request;
}

} // namespace resourcecompiler
