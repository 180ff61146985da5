#ifndef CPPMICROSERVICES_SRC_EXECUTABLEBUNDLES_H
#define CPPMICROSERVICES_SRC_EXECUTABLEBUNDLES_H

#include <string>

namespace cppmicroservices
{

/// The running program's absolute path, from /proc/self/exe; empty when it cannot be read.
/// Read once per process.
std::string const& ExecutablePath();

/// Whether the running program is a bundle file itself: an archive ends it in which a top-level
/// directory holds a manifest.json. Checked once per process; the framework installs these
/// bundles at every Init.
bool ExecutableCarriesBundles();

} // namespace cppmicroservices

#endif
