#pragma once

#include <string>

namespace servicehost
{

// The module that the host loads when no "--bundle" is given: libtxnexarcfvela.so in the folder
// of the running executable, as the build puts them side by side. Throws std::runtime_error
// when the executable's own path cannot be read.
std::string defaultBundlePath();

} // namespace servicehost
