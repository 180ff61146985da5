#pragma once

#include <string>
#include <vector>

namespace servicehost
{

// The bundle files that the framework needs before ours can work: with an installed
// CppMicroServices, Declarative Services and Configuration Admin are bundles of their own that the
// host installs and starts; our framework has both built in and starts them with itself, so the
// list is empty there. This is the one place where the host differs between the two builds.
std::vector<std::string> supportBundlePaths();

} // namespace servicehost
