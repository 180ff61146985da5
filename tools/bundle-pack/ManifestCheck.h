#pragma once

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

// Parses manifest text; throws Error naming `what` and the parser's message when it is not
// JSON or its root is not an object.
nlohmann::json parseManifest(const std::string& text, const std::string& what);

// Every difference between a manifest and the bundle's declared manifest: missing or unexpected
// keys, wrong JSON types, wrong values, each named by its path ("scr/components/0/name"). The
// vendor may be any non-empty string. Empty when the manifest is right.
std::vector<std::string> checkManifest(const nlohmann::json& manifest);

} // namespace bundlepack
