// bundle-pack: writes the bundle's resource archive, appends it to the built module, and
// verifies a built module. See README.md.
#include "BuildTime.h"
#include "Bytes.h"
#include "ManifestCheck.h"
#include "ModuleFile.h"
#include "QuotedInput.h"
#include "Verifier.h"
#include "WriteAll.h"
#include "ZipFormat.h"
#include "ZipWriter.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{

// 1 covers both faults that verify finds and errors that stop a command; 2 is kept for a wrong
// command line, so a script can tell them apart.
constexpr int kExitFault = 1;
constexpr int kExitUsage = 2;

const char* const kUsage =
    "usage:\n"
    "  bundle-pack append --module MODULE --manifest FILE --name NAME [--unchecked]\n"
    "      write the resource archive with FILE as NAME/manifest.json and put it at the end of\n"
    "      MODULE, replacing an archive appended before\n"
    "  bundle-pack pack --manifest FILE --name NAME --out ZIP [--unchecked]\n"
    "      write the archive alone; --unchecked stores FILE even when it is not JSON, or\n"
    "      names another bundle or none\n"
    "  bundle-pack verify [--name NAME] MODULE\n"
    "  bundle-pack verify [--name NAME] --archive ZIP\n"
    "      check the exports, the archive and the manifest; print each fault, exit 1 if any;\n"
    "      with --name, check another bundle that append packed: its archive and the name\n"
    "      in its manifest, not its exports nor the rest of its manifest\n"
    "The entry times are SOURCE_DATE_EPOCH when it is set, otherwise the current time.\n";

// A type of its own lets main answer a wrong command line with the usage text and kExitUsage. It
// is also a std::exception, so main has to catch it before the general handler.
class UsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// "--key value" pairs and bare flags after the command; every key at most once.
struct Arguments
{
    std::map<std::string, std::string> values;
    std::set<std::string> flags;
    std::vector<std::string> positional;

    // An empty value counts as missing, so --name "" is refused here. The returned reference
    // points into `values` and is valid only as long as this Arguments object.
    const std::string& required(const std::string& key) const
    {
        const auto it = values.find(key);
        if (it == values.end() || it->second.empty())
        {
            throw UsageError("missing --" + key);
        }
        return it->second;
    }
};

// Starts at argv[2], after the program and the command. Each command passes the keys it accepts,
// and a key outside both sets is an error. Example: with "name" as a value key, `verify --name
// demo x.so` gives values {name: demo} and positional {x.so}.
Arguments parseArguments(int argc, char** argv, const std::set<std::string>& valueKeys,
                         const std::set<std::string>& flagKeys)
{
    Arguments arguments;
    for (int index = 2; index < argc; ++index)
    {
        const std::string word = argv[index];
        // rfind with position 0 tests only the start of the word. A word with a single dash is
        // therefore positional, and a bare "--" becomes an empty key, which is reported as an
        // unknown option.
        if (word.rfind("--", 0) != 0)
        {
            arguments.positional.push_back(word);
            continue;
        }
        const std::string key = word.substr(2);
        if (flagKeys.count(key) != 0)
        {
            if (!arguments.flags.insert(key).second)
            {
                throw UsageError(word + " given twice");
            }
            continue;
        }
        if (valueKeys.count(key) == 0)
        {
            throw UsageError("unknown option " + velasupport::quoted(word));
        }
        if (index + 1 >= argc)
        {
            throw UsageError(word + " needs a value");
        }
        // The increment consumes the value, so the loop does not see it as a word of its own; a
        // value may itself begin with "--". The test above guarantees that it exists. emplace does
        // not overwrite, which is how a repeated key shows.
        if (!arguments.values.emplace(key, argv[++index]).second)
        {
            throw UsageError(word + " given twice");
        }
    }
    return arguments;
}

// The name becomes a folder in the archive and the end of a C symbol, so it must be an
// identifier.
void checkBundleName(const std::string& name)
{
    // The empty test comes first because name[0] is examined next. "1abc" fails here and "a-b"
    // fails in the loop; once false, `valid` stays false. Explicit ranges keep the result
    // independent of the locale.
    bool valid = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
    for (const char c : name)
    {
        valid = valid && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '_');
    }
    if (!valid)
    {
        throw bundlepack::Error("bundle name " + velasupport::quoted(name) +
                                " is not an identifier (letters, digits and '_')");
    }
}

// The manifest must parse before anything is written, and must name the bundle it goes into.
void checkManifestText(const std::string& text, const std::string& path, const std::string& name)
{
    const nlohmann::json manifest = bundlepack::parseManifest(text, path);
    const nlohmann::json* symbolicName = bundlepack::findSymbolicName(manifest);
    // The order of the tests matters: the pointer must be non-null before it is used, and get_ref
    // throws a JSON type error of its own when the value is not a string.
    if (symbolicName == nullptr || !symbolicName->is_string() ||
        symbolicName->get_ref<const std::string&>() != name)
    {
        // A string value keeps the quotes that dump gives it, so a wrong type stays visible: the
        // number 7 appears as 7, the string as "7".
        throw bundlepack::Error(path + ": \"bundle.symbolic_name\" is " +
                                (symbolicName == nullptr
                                     ? std::string("missing")
                                     : velasupport::shown(symbolicName->dump())) +
                                ", but the archive names the bundle " + velasupport::quoted(name));
    }
}

// Standard output carries what a script reads (the usage, verify's verdict): a write that
// fails there fails the command.
void writeStandardOutput(const std::string& text)
{
    if (!velasupport::writeAll(STDOUT_FILENO, text))
    {
        throw bundlepack::Error(std::string("cannot write to the standard output: ") +
                                std::strerror(errno));
    }
}

// The archive's bytes, and the manifest they were made from, which no output may replace.
struct BuiltArchive
{
    std::string bytes;
    bundlepack::Input manifest;
};

BuiltArchive buildArchive(const Arguments& arguments, bool checked)
{
    const std::string& manifestPath = arguments.required("manifest");
    const std::string& name = arguments.required("name");
    const bundlepack::FileContent manifest =
        bundlepack::readFile(manifestPath, zipformat::kMaxManifestSize);
    if (checked)
    {
        checkBundleName(name);
        checkManifestText(manifest.bytes, manifestPath, name);
    }
    return {bundlepack::writeBundleArchive(name, manifest.bytes, bundlepack::buildDosDateTime()),
            {"the manifest " + velasupport::quoted(manifestPath), manifest.identity}};
}

int runAppend(int argc, char** argv)
{
    const Arguments arguments =
        parseArguments(argc, argv, {"module", "manifest", "name"}, {"unchecked"});
    if (!arguments.positional.empty())
    {
        throw UsageError("unexpected argument " +
                         velasupport::quoted(arguments.positional.front()));
    }
    const std::string module = arguments.required("module");
    const BuiltArchive archive = buildArchive(arguments, arguments.flags.count("unchecked") == 0);
    bundlepack::appendArchive(module, archive.bytes, {archive.manifest});
    return 0;
}

int runPack(int argc, char** argv)
{
    const Arguments arguments =
        parseArguments(argc, argv, {"manifest", "name", "out"}, {"unchecked"});
    if (!arguments.positional.empty())
    {
        throw UsageError("unexpected argument " +
                         velasupport::quoted(arguments.positional.front()));
    }
    const std::string out = arguments.required("out");
    const BuiltArchive archive = buildArchive(arguments, arguments.flags.count("unchecked") == 0);
    bundlepack::replaceFile(out, archive.bytes, 0644, {archive.manifest});
    return 0;
}

int runVerify(int argc, char** argv)
{
    const Arguments arguments = parseArguments(argc, argv, {"archive", "name"}, {});
    const bool archiveOnly = arguments.values.count("archive") != 0;
    if (archiveOnly ? !arguments.positional.empty() : arguments.positional.size() != 1)
    {
        throw UsageError("verify takes one MODULE, or --archive ZIP");
    }
    const bool other = arguments.values.count("name") != 0;
    if (other)
    {
        checkBundleName(arguments.required("name"));
    }
    const bundlepack::Expectation expected =
        other ? bundlepack::otherBundle(arguments.required("name")) : bundlepack::declaredBundle();
    const std::string path = archiveOnly ? arguments.required("archive") : arguments.positional[0];
    const std::string content = bundlepack::readFile(path, bundlepack::kMaxModuleSize).bytes;
    const bundlepack::Verdict verdict = archiveOnly
                                            ? bundlepack::verifyArchive(content, path, expected)
                                            : bundlepack::verifyModule(content, path, expected);
    for (const std::string& fault : verdict.faults)
    {
        std::cerr << path << ": " << fault << '\n';
    }
    for (const std::string& warning : verdict.warnings)
    {
        std::cerr << path << ": warning: " << warning << '\n';
    }
    const std::string warnings =
        verdict.warnings.empty() ? ""
                                 : ", " + std::to_string(verdict.warnings.size()) + " warning(s)";
    if (!verdict.faults.empty())
    {
        std::cerr << path << ": " << verdict.faults.size() << " fault(s)" << warnings << '\n';
        return kExitFault;
    }
    if (other)
    {
        writeStandardOutput(path + ": OK (the bundle's two entries, manifest names \"" +
                            expected.symbolicName + "\")" + warnings + "\n");
        return 0;
    }
    writeStandardOutput(path + ": OK (" + (archiveOnly ? "" : "three entry points, ") +
                        "the bundle's two entries, manifest as declared)" + warnings + "\n");
    return 0;
}

int runCommand(const std::string& command, int argc, char** argv)
{
    try
    {
        if (command == "append")
        {
            return runAppend(argc, argv);
        }
        if (command == "pack")
        {
            return runPack(argc, argv);
        }
        if (command == "verify")
        {
            return runVerify(argc, argv);
        }
        if (command == "--help" || command == "-h" || command == "help")
        {
            writeStandardOutput(kUsage);
            return 0;
        }
        throw UsageError(command.empty() ? "no command given"
                                         : "unknown command " + velasupport::quoted(command));
    }
    catch (const UsageError& error)
    {
        std::cerr << "bundle-pack: " << error.what() << '\n' << kUsage;
        return kExitUsage;
    }
    catch (const std::exception& error)
    {
        std::cerr << "bundle-pack " << command << ": " << error.what() << '\n';
        return kExitFault;
    }
}

} // namespace

int main(int argc, char** argv)
{
    const int status = runCommand(argc > 1 ? argv[1] : "", argc, argv);
    // A fault, warning or error line that could not be written still fails the command.
    return std::cerr.good() ? status : std::max(status, kExitFault);
}
