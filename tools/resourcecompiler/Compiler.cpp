/*
 * Builds the whole archive in memory and, in a separate call, writes it out. compileArchive reads
 * the manifests, settles the bundle's name from them and the command line, and feeds the entries
 * to a ResourceArchive; writeArchive takes the finished bytes. Because of this split, a bad input
 * is reported before an output is touched. The identity of each file read travels with the bytes,
 * so that the writing functions can be told which files are inputs.
 */
#include "Compiler.h"

#include "Bytes.h"
#include "ManifestMerge.h"
#include "QuotedInput.h"
#include "ResourceArchive.h"
#include "ZipFormat.h"

namespace resourcecompiler
{

namespace
{

using bundlepack::Error;

// The folder of the bundle's resources: one name, not a path.
void checkBundleName(const std::string& name)
{
    // The name becomes the first part of the entry names, so "a/b" would put the manifest two
    // folders deep. An empty name is not tested for here: parseCommandLine drops one, and
    // bundleNameOf refuses one from a manifest.
    if (name.find('/') != std::string::npos || name == "." || name == "..")
    {
        throw Error("The bundle name " + velasupport::quoted(name) +
                    " is no folder name (a '/' in it, or \".\" or \"..\")");
    }
}

// The bundle's name: --bundle-name, which the manifests must not contradict, or else theirs.
std::string bundleNameOf(const Request& request, const MergedManifest* manifest)
{
    // No manifest at all and a manifest without a symbolic name are treated alike: the command
    // line must then supply the name.
    if (manifest == nullptr || !manifest->symbolicName)
    {
        if (!request.bundleName)
        {
            throw Error("Bundle name is required. Make sure that \"bundle.symbolic_name\" is set "
                        "in the manifest.json file.");
        }
        return *request.bundleName;
    }
    const nlohmann::ordered_json& given = *manifest->symbolicName;
    // The type test has to come first, as get_ref throws the JSON library's own exception for a
    // value that is not a string.
    if (!given.is_string() || given.get_ref<const std::string&>().empty())
    {
        throw Error("\"bundle.symbolic_name\" in the manifest is " +
                    velasupport::shown(given.dump()) +
                    ", not the bundle's name: no framework installs the bundle");
    }
    const std::string& name = given.get_ref<const std::string&>();
    // The comparison is exact: "Foo" against "foo" is an error, although the key in the manifest
    // may be in any letter case.
    if (request.bundleName && *request.bundleName != name)
    {
        throw Error("Bundle name in manifest " + velasupport::quoted(name) +
                    " does not match value supplied on command line " +
                    velasupport::quoted(*request.bundleName));
    }
    return name;
}

} // namespace

CompiledArchive compileArchive(const Request& request,
                               const std::function<void(const std::string&)>& log)
{
    CompiledArchive compiled;
    // The input files are all read through this function, which is what keeps compiled.inputs
    // complete. A new kind of input should use it too.
    const auto read =
        [&compiled](const std::string& path, std::uint64_t limit, const std::string& what)
    {
        bundlepack::FileContent content = bundlepack::readFile(path, limit);
        compiled.inputs.push_back({what + " " + velasupport::quoted(path), content.identity});
        // The move is needed to avoid a copy, since a member of a local object is not moved from
        // implicitly on return.
        return std::move(content.bytes);
    };

    std::optional<MergedManifest> manifest;
    if (!request.manifests.empty())
    {
        std::vector<ManifestFile> files;
        for (const std::string& path : request.manifests)
        {
            files.push_back({path, read(path, zipformat::kMaxManifestSize, "the manifest")});
        }
        manifest = mergeManifests(files);
        // Tested again after the merge, because manifests that each fit the limit can exceed it
        // together, or through the added indentation.
        if (manifest->text.size() > zipformat::kMaxManifestSize)
        {
            throw Error("the merged manifest of " + std::to_string(manifest->text.size()) +
                        " bytes is larger than the frameworks read");
        }
    }
    // False when neither --bundle-name nor a manifest is given, for instance when archives are
    // only merged. The name then stays empty and unused, as a request with resources has a name.
    const bool named = request.bundleName || manifest;
    const std::string bundleName =
        named ? bundleNameOf(request, manifest ? &*manifest : nullptr) : std::string();
    if (named)
    {
        checkBundleName(bundleName);
    }

    // The one time is shared by the entries created in this run; merged entries keep their own.
    ResourceArchive archive(request.compressionLevel, bundlepack::buildDosDateTime(), log);
    if (manifest)
    {
        archive.addFile(bundleName + "/manifest.json", manifest->text);
    }
    for (const std::string& path : request.resources)
    {
        // The entry name is worked out before the file is read, so an unsuitable path fails
        // without opening anything.
        const std::string name = resourceEntryName(bundleName, path);
        archive.addFile(name, read(path, bundlepack::kMaxModuleSize, "the resource file"));
    }
    for (const std::string& path : request.zips)
    {
        archive.merge(path, read(path, bundlepack::kMaxModuleSize, "the archive"));
    }
    compiled.bytes = archive.bytes();

    log("Archive has the following files");
    for (const std::string& name : archive.fileNames())
    {
        log("\t " + name);
    }
    log("and directory entries");
    for (const std::string& name : archive.folderNames())
    {
        log("\t " + name);
    }
    return compiled;
}

// Both outputs may be asked for and get the same bytes. The steps are independent: if appending
// fails, the --out-file written before it stays.
void writeArchive(const Request& request, const CompiledArchive& archive,
                  const std::function<void(const std::string&)>& log)
{
    if (request.outFile)
    {
        log("Writing the zip archive " + *request.outFile + " ...");
        bundlepack::replaceFile(*request.outFile, archive.bytes, 0644, archive.inputs);
    }
    if (request.bundleFile)
    {
        log("Appending the zip archive to " + *request.bundleFile + " ...");
        bundlepack::appendToBundleFile(*request.bundleFile, archive.bytes, archive.inputs);
    }
}

} // namespace resourcecompiler
