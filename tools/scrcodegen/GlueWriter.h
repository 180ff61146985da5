#pragma once

#include "ComponentManifest.h"

#include <string>
#include <vector>

namespace scrcodegen
{

// The C++ source of a bundle's Declarative Services entry points: for each component,
// "NewInstance_<symbol base>" and "DeleteInstance_<symbol base>", exported with C linkage, that
// create and destroy its ComponentInstanceImpl. `headers` are included after the library's, as
// "header", or as given when they come in quotes or angle brackets already; `manifestName`
// names the source in the file's first comment.
std::string writeGlue(const std::vector<ComponentGlue>& components,
                      const std::vector<std::string>& headers, const std::string& manifestName);

} // namespace scrcodegen
