#include "ManifestCheck.h"

#include "Bytes.h"
#include "QuotedInput.h"

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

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

// Letter case folded as the framework's manifest maps fold it when they compare keys.
std::string foldCase(std::string text)
{
    for (char& c : text)
    {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Paths join keys with "/", and the dots belong to the keys, so a top-level key's path is the key
// itself. findSymbolicName compares the second constant with a folded key, so it has to stay in
// lower case.
const char* const kVendorPath = "bundle.vendor";
const char* const kSymbolicNamePath = "bundle.symbolic_name";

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

// The library stores an integer as signed or unsigned depending on its sign, so type() alone would
// tell -1 from the declared 1 as another type. Here both pass as integers, and compare reports the
// value. A 1.0 has to fail here, because the library's == treats 1 and 1.0 as equal.
bool sameKind(const nlohmann::json& expected, const nlohmann::json& found)
{
    if (expected.is_number_integer())
    {
        return found.is_number_integer();
    }
    return expected.type() == found.type();
}

// Adds to the findings without stopping at the first difference: a mismatch ends only its own
// branch, and the siblings are still compared. The two paths with rules of their own come first,
// then the type check, on which the object and array branches rely.
void compare(const nlohmann::json& expected, const nlohmann::json& found, const std::string& path,
             Verdict& findings)
{
    std::vector<std::string>& problems = findings.faults;
    const std::string where = path.empty() ? "the top level" : path;
    // Returns in every case, so a wrong name is not reported a second time by the general checks
    // below. The number 5 or an empty string is a fault here, while "other_bundle" is only a
    // warning.
    if (path == kSymbolicNamePath)
    {
        if (!namesABundle(found))
        {
            problems.push_back(where + ": expected a non-empty string, found " +
                               velasupport::shown(found.dump()) +
                               " (the framework refuses a bundle without one)");
        }
        else if (found != expected)
        {
            findings.warnings.push_back(
                where + " is " + velasupport::shown(found.dump()) + ", the folder is " +
                expected.dump() + ": the framework installs the bundle under the folder's name");
        }
        return;
    }
    if (path == kVendorPath)
    {
        if (!found.is_string() || found.get_ref<const std::string&>().empty())
        {
            problems.push_back(where + ": expected a non-empty string, found " +
                               velasupport::shown(found.dump()));
        }
        return;
    }
    if (!sameKind(expected, found))
    {
        problems.push_back(where + ": expected " + std::string(expected.type_name()) + " " +
                           expected.dump() + ", found " + typeName(found) + " " +
                           velasupport::shown(found.dump()));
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
                compare(value, *it, prefix + key, findings);
            }
        }
        // The loop above sees only declared keys, so keys that the manifest adds need this second
        // one. A key spelled in another letter case shows up in both, once as missing and once as
        // unexpected.
        for (const auto& [key, value] : found.items())
        {
            if (!expected.contains(key))
            {
                problems.push_back(velasupport::shown(prefix + key) + ": unexpected key, value " +
                                   velasupport::shown(value.dump()));
            }
        }
        return;
    }
    if (expected.is_array())
    {
        // Elements are paired by position, so their order counts. With different lengths the pairs
        // would not match up, so the whole array is reported as one fault.
        if (expected.size() != found.size())
        {
            problems.push_back(where + ": expected " + std::to_string(expected.size()) +
                               " element(s), found " + std::to_string(found.size()) + ": " +
                               velasupport::shown(found.dump()));
            return;
        }
        for (std::size_t index = 0; index < expected.size(); ++index)
        {
            compare(expected[index], found[index], prefix + std::to_string(index), findings);
        }
        return;
    }
    if (expected != found)
    {
        problems.push_back(where + ": expected " + expected.dump() + ", found " +
                           velasupport::shown(found.dump()));
    }
}

// Counts the keys of every object while the text is parsed, to find those given twice: a parsed
// manifest keeps only one value of each.
class KeyCounter : public nlohmann::json_sax<nlohmann::json>
{
public:
    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    bool key(string_t& name) override
    {
        Frame& frame = m_frames.back();
        auto& [shownName, count] = frame.keys[foldCase(name)];
        if (count++ == 0)
        {
            shownName = name;
        }
        frame.key = name;
        return true;
    }
    bool end_object() override
    {
        const Frame& frame = m_frames.back();
        for (const auto& [folded, entry] : frame.keys)
        {
            if (entry.second > 1)
            {
                m_repeated.push_back("key " + velasupport::quoted(entry.first) + " appears " +
                                     std::to_string(entry.second) + " times in " +
                                     (frame.path.empty() ? std::string("the top level")
                                                         : velasupport::shown(frame.path)) +
                                     ": the framework keeps the first value");
            }
        }
        return close();
    }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        m_repeated.clear();
        return false;
    }

    std::vector<std::string> repeated() const { return m_repeated; }

private:
    struct Frame
    {
        bool object = false;
        std::string path;
        std::string key;       // the last key read, in an object
        std::size_t index = 0; // the next element's index, in an array
        std::map<std::string, std::pair<std::string, std::size_t>> keys; // folded -> shown, count
    };

    // Where the value that starts now sits.
    std::string childPath() const
    {
        if (m_frames.empty())
        {
            return "";
        }
        const Frame& parent = m_frames.back();
        const std::string step = parent.object ? parent.key : std::to_string(parent.index);
        return parent.path.empty() ? step : parent.path + "/" + step;
    }

    bool open(bool object)
    {
        Frame frame;
        frame.object = object;
        // Taken before the push, while the last frame is still the parent. The second object in
        // "scr/components" gets the path "scr/components/1".
        frame.path = childPath();
        m_frames.push_back(std::move(frame));
        return true;
    }

    bool close()
    {
        // A closed container is itself a value of its parent, so after the pop value() advances
        // the parent's index if that is an array. After the root no frame is left and nothing is
        // counted.
        m_frames.pop_back();
        return value();
    }

    // A value has ended: in an array, the next one has the next index.
    bool value()
    {
        if (!m_frames.empty() && !m_frames.back().object)
        {
            ++m_frames.back().index;
        }
        return true;
    }

    std::vector<Frame> m_frames;
    std::vector<std::string> m_repeated;
};

} // namespace

// Both strings also appear in the text of expectedManifest and have to change together with it:
// the export names come from here, the manifest comparison from there.
const BundleIdentity& nexaVelaBundle()
{
    static const BundleIdentity bundle{"com_tarvex_nexarcfvela", "nexa::rcf::vela::NexaVelaDaemon"};
    return bundle;
}

std::vector<std::string> entryPointNames(const BundleIdentity& bundle)
{
    std::string symbol = bundle.implementationClass;
    // The search resumes behind each "_" just written. "nexa::rcf::vela::NexaVelaDaemon" becomes
    // "nexa_rcf_vela_NexaVelaDaemon", which gives "NewInstance_nexa_rcf_vela_NexaVelaDaemon" as
    // the first name.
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
    // A key given again in one object, also in another letter case, is dropped: the framework
    // keeps the first value.
    std::vector<std::set<std::string>> keysSeen;
    auto keepFirst = [&keysSeen](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed)
    {
        switch (event)
        {
        case nlohmann::json::parse_event_t::object_start:
            keysSeen.emplace_back();
            return true;
        case nlohmann::json::parse_event_t::object_end:
            keysSeen.pop_back();
            return true;
        case nlohmann::json::parse_event_t::key:
            return keysSeen.back().insert(foldCase(parsed.get<std::string>())).second;
        default:
            return true;
        }
    };
    nlohmann::json manifest;
    try
    {
        manifest = nlohmann::json::parse(text, keepFirst);
    }
    catch (const nlohmann::json::parse_error& error)
    {
        // The parser's message ends with the last token it read, which can be the whole text.
        throw Error(what + ": not valid JSON: " + velasupport::shown(error.what()));
    }
    if (!manifest.is_object())
    {
        throw Error(what + ": the JSON root must be an object, found " +
                    std::string(manifest.type_name()));
    }
    return manifest;
}

const nlohmann::json* findSymbolicName(const nlohmann::json& manifest)
{
    for (const auto& [key, value] : manifest.items())
    {
        if (foldCase(key) == kSymbolicNamePath)
        {
            // This points into the manifest, not at a copy, so it is good only while the manifest
            // lives unchanged.
            return &value;
        }
    }
    return nullptr;
}

bool namesABundle(const nlohmann::json& symbolicName)
{
    // The type test has to come first, since get_ref throws when the value is not a string.
    return symbolicName.is_string() && !symbolicName.get_ref<const std::string&>().empty();
}

Verdict checkManifest(const nlohmann::json& manifest)
{
    Verdict findings;
    compare(expectedManifest(), manifest, "", findings);
    return findings;
}

std::vector<std::string> repeatedKeys(const std::string& text)
{
    KeyCounter counter;
    nlohmann::json::sax_parse(text, &counter);
    return counter.repeated();
}

} // namespace bundlepack
