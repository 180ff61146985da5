/*
 * Supplies the bundle tests with the compiled-in paths and a ready append command, and brings the
 * shared file, quoting and process helpers into one namespace.
 */
#pragma once

#include "ToolCommands.h"

#include <string>
#include <utility>
#include <vector>

// Paths of the built module, the tool and the source manifest, set by CMake.
namespace bundletest
{

inline const std::string kModule = VELA_BUNDLE_MODULE;
inline const std::string kBundlePack = VELA_BUNDLE_PACK;
inline const std::string kManifest = VELA_BUNDLE_MANIFEST;
inline const std::string kBundleName = "com_tarvex_nexarcfvela";

using velatest::quote;
using velatest::readBytes;
using velatest::writeBytes;

using velatest::withPlaceholders;

inline std::string appendCommand(const std::string& module, const std::string& manifest,
                                 const std::string& name = kBundleName)
{
    // Both paths and the name are quoted for the shell, so blanks in a build folder do not split
    // an argument.
    return quote(kBundlePack) + " append --module " + quote(module) + " --manifest " +
           quote(manifest) + " --name " + quote(name);
}

using velatest::CommandResult;
using velatest::run;
using velatest::ScratchFolder;

} // namespace bundletest
