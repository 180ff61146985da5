#include "ManifestCheck.h"

#include "Bytes.h"

namespace bundlepack
{

namespace
{

// The keys, JSON types and values that the bundle's manifest declares. "bundle.vendor" is the
// maker's name and only has to be a non-empty string.
const nlohmann::json& expectedManifest()
{
    static const nlohmann::json expected = nlohmann::json::parse(R"({
  "bundle.symbolic_name": "com_tarvex_nexarcfvela",
  "bundle.activator": false,
  "bundle.vendor": "",
  "tx": {
    "clientdir": "pelmarconnector/serviceprocess/rcf/vela",
    "component": {
      "attributes": "released",
      "name": "pelmarconnector/serviceprocess/rcf/vela",
      "type": "software"
    },
    "installpath": "bin/win64/tarvexservicehost/rcf/pelmarconnector/serviceprocess/rcf/vela/libtxnexarcfvela.dll",
    "module": { "name": "libtxnexarcfvela" }
  },
  "scr": {
    "version": 1,
    "components": [
      {
        "implementation-class": "nexa::rcf::vela::NexaVelaDaemon",
        "configuration-pid": ["tarvexservicehost::rcf::vela"],
        "configuration-policy": "require",
        "inject-references": true,
        "properties": { "mode": "vela" },
        "references": [
          {
            "interface": "cppmicroservices::service::cm::ConfigurationAdmin",
            "name": "ConfigurationAdmin"
          }
        ],
        "service": { "interfaces": ["rcf::ApplicationService"], "scope": "singleton" }
      }
    ]
  }
})");
    return expected;
}

const char* const kVendorPath = "bundle.vendor";

// JSON's own type names; an integer and a float are both "number", but the runtime wants an
// integer, so the two are told apart.
std::string typeName(const nlohmann::json& value)
{
    if (value.is_number_float())
    {
        return "number (not an integer)";
    }
    return value.type_name();
}

bool sameKind(const nlohmann::json& expected, const nlohmann::json& found)
{
    if (expected.is_number_integer())
    {
        return found.is_number_integer();
    }
    return expected.type() == found.type();
}

void compare(const nlohmann::json& expected, const nlohmann::json& found, const std::string& path,
             std::vector<std::string>& problems)
{
    const std::string where = path.empty() ? "the top level" : path;
    if (path == kVendorPath)
    {
        if (!found.is_string() || found.get_ref<const std::string&>().empty())
        {
            problems.push_back(where + ": expected a non-empty string, found " + found.dump());
        }
        return;
    }
    if (!sameKind(expected, found))
    {
        problems.push_back(where + ": expected " + std::string(expected.type_name()) + " " +
                           expected.dump() + ", found " + typeName(found) + " " + found.dump());
        return;
    }
    const std::string prefix = path.empty() ? "" : path + "/";
    if (expected.is_object())
    {
        for (const auto& [key, value] : expected.items())
        {
            const auto it = found.find(key);
            if (it == found.end())
            {
                problems.push_back(prefix + key + ": missing");
            }
            else
            {
                compare(value, *it, prefix + key, problems);
            }
        }
        for (const auto& [key, value] : found.items())
        {
            if (!expected.contains(key))
            {
                problems.push_back(prefix + key + ": unexpected key, value " + value.dump());
            }
        }
        return;
    }
    if (expected.is_array())
    {
        if (expected.size() != found.size())
        {
            problems.push_back(where + ": expected " + std::to_string(expected.size()) +
                               " element(s), found " + std::to_string(found.size()) + ": " +
                               found.dump());
            return;
        }
        for (std::size_t index = 0; index < expected.size(); ++index)
        {
            compare(expected[index], found[index], prefix + std::to_string(index), problems);
        }
        return;
    }
    if (expected != found)
    {
        problems.push_back(where + ": expected " + expected.dump() + ", found " + found.dump());
    }
}

} // namespace

const BundleIdentity& nexaVelaBundle()
{
    static const BundleIdentity bundle{"com_tarvex_nexarcfvela", "nexa::rcf::vela::NexaVelaDaemon"};
    return bundle;
}

std::vector<std::string> entryPointNames(const BundleIdentity& bundle)
{
    std::string symbol = bundle.implementationClass;
    for (std::size_t at = symbol.find("::"); at != std::string::npos; at = symbol.find("::", at))
    {
        symbol.replace(at, 2, "_");
        at += 1;
    }
    return {"NewInstance_" + symbol, "DeleteInstance_" + symbol,
            "_us_set_bundle_context_instance_" + bundle.symbolicName};
}

nlohmann::json parseManifest(const std::string& text, const std::string& what)
{
    nlohmann::json manifest;
    try
    {
        manifest = nlohmann::json::parse(text);
    }
    catch (const nlohmann::json::parse_error& error)
    {
        throw Error(what + ": not valid JSON: " + error.what());
    }
    if (!manifest.is_object())
    {
        throw Error(what + ": the JSON root must be an object, found " +
                    std::string(manifest.type_name()));
    }
    return manifest;
}

std::vector<std::string> checkManifest(const nlohmann::json& manifest)
{
    std::vector<std::string> problems;
    compare(expectedManifest(), manifest, "", problems);
    return problems;
}

} // namespace bundlepack
