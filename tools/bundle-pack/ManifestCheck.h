#pragma once

#include "Verifier.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace bundlepack
{

// What the bundle libtxnexarcfvela is: its symbolic name, its one component class and the
// manifest it carries.
struct BundleIdentity
{
    std::string symbolicName;
    std::string implementationClass;
};

const BundleIdentity& nexaVelaBundle();

// The names the framework and Declarative Services look up: "NewInstance_" and
// "DeleteInstance_" followed by the class with every "::" replaced by "_", and
// "_us_set_bundle_context_instance_" followed by the symbolic name.
std::vector<std::string> entryPointNames(const BundleIdentity& bundle);

// Parses manifest text as the framework reads it: of a key given again in one object, also in
// another letter case, the first value stays. Throws Error naming `what` and the parser's
// message when it is not JSON or its root is not an object.
nlohmann::json parseManifest(const std::string& text, const std::string& what);

// The value of the manifest's "bundle.symbolic_name", its key compared without regard to letter
// case as the framework reads manifest keys; nullptr when there is none. parseManifest has kept
// only the first of keys that differ only in case (repeatedKeys warns of them).
const nlohmann::json* findSymbolicName(const nlohmann::json& manifest);

// Whether a "bundle.symbolic_name" value names a bundle: the framework refuses a bundle whose
// name is no string or an empty one.
bool namesABundle(const nlohmann::json& symbolicName);

// Every difference between a manifest and the bundle's declared manifest: missing or unexpected
// keys, wrong JSON types, wrong values, each named by its path ("scr/components/0/name"): a
// fault each, but a warning where the framework accepts the difference. The vendor may be any
// non-empty string. "bundle.symbolic_name" must be a non-empty string (the framework refuses a
// bundle without one); another name than the bundle's is a warning, since the framework names a
// bundle after its folder and reads nothing more of that key.
Verdict checkManifest(const nlohmann::json& manifest);

// The keys that appear more than once in one object of the manifest text, compared without
// regard to letter case as the framework's maps compare them; the framework keeps the last
// value. One line each, naming the key, the count and the object's path. Empty for text that is
// no JSON (parseManifest says why).
std::vector<std::string> repeatedKeys(const std::string& text);

} // namespace bundlepack
