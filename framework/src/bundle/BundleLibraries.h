#ifndef CPPMICROSERVICES_SRC_BUNDLE_BUNDLELIBRARIES_H
#define CPPMICROSERVICES_SRC_BUNDLE_BUNDLELIBRARIES_H

#include <memory>
#include <string>

namespace cppmicroservices
{

class BundleContextPrivate;

/// The shared objects of bundles with an activator. Each is loaded once per location and stays
/// loaded until the process ends, as with the library: code of a bundle can outlive it (objects
/// it handed out, threads it started, its static objects), and a bundle installed again from the
/// same file finds its library loaded.
namespace bundlelibraries
{

/// The library at `location`, loaded with `options` on the first call for that location (the
/// running program itself for its own path). Throws std::system_error with errno and the
/// loader's reason; a later call tries again.
void* Load(std::string const& location, int options);

/// Hands `context` to the bundle `symbolicName` of `library` through its
/// _us_set_bundle_context_instance_<symbolicName>, and keeps it alive with the library, which
/// now holds its address. False when the library has no such function.
bool HandOver(void* library, std::string const& symbolicName,
              std::shared_ptr<BundleContextPrivate> const& context);

} // namespace bundlelibraries
} // namespace cppmicroservices

#endif
