#pragma once

#include <string>
#include <vector>

namespace servicehost
{

// Where a file that the build made lies for this run of the host. Run from the build tree (the
// running executable is the one the build wrote at VELA_HOST_BUILD_PATH), it is `buildPath`;
// installed, it is `installedPath` taken from the executable's folder, so the installed tree
// works wherever its prefix is. Throws std::runtime_error when the executable's own path cannot
// be read.
std::string locateBuiltFile(const std::string& buildPath, const std::string& installedPath);

// The module that the host loads when no "--bundle" is given: libtxnexarcfvela.so, built or
// installed as above.
std::string defaultBundlePath();

// The Declarative Services and Configuration Admin bundle files, found as above.
std::vector<std::string> compendiumBundlePaths();

} // namespace servicehost
