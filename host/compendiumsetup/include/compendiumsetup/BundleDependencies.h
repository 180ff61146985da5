#pragma once

#include <string>
#include <vector>

namespace compendiumsetup
{

// The libraries the ELF file at `path` names as needed (DT_NEEDED), in the file's order; empty
// when the file cannot be read or is no ELF object. Every offset is checked against the file.
std::vector<std::string> neededLibraries(const std::string& path);

// Loads what the bundle file at `path` needs from the bundle file's own folder, before the
// framework loads the bundle: the real CppMicroServices installs its bundles without a RUNPATH,
// so a host in another prefix finds their libraries only so. A library already loaded (by its
// name), or not present in that folder, is left to the dynamic loader; so is one that does not
// load (the framework then says why the bundle cannot start). What is loaded stays loaded, as
// the bundle that needs it does. Never throws.
void loadDependenciesBeside(const std::string& path) noexcept;

} // namespace compendiumsetup
