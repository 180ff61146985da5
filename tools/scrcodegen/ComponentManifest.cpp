/*
 * Turns the "scr" part of a parsed manifest into the ComponentGlue records that the glue is
 * generated from, and throws ManifestError at the first fault that stops it. Small helpers look up
 * a key and check the type of its value; the readers after them go from the manifest to each
 * component, then to its configuration and its references. Several values, such as the scope and
 * the policy option, are checked and then dropped, since the records have no field for them. Some
 * readers rely on type checks made earlier in readComponent, so the order of its steps matters.
 */
#include "ComponentManifest.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace scrcodegen
{

namespace
{

using Json = nlohmann::json;

// The result refers into `object` and is valid only as long as that is. A key whose value is JSON
// null counts as present and is left to the caller's type check.
const Json& mandatory(const Json& object, const std::string& key)
{
    const auto it = object.find(key);
    if (it == object.end())
    {
        throw ManifestError("Mandatory name '" + key + "' missing from the manifest");
    }
    return *it;
}

// A null pointer means that the key is absent. A key with the value JSON null gives a non-null
// pointer, so "service": null is refused as a wrong type instead of being taken as left out.
const Json* optional(const Json& object, const std::string& key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::string nonEmptyString(const Json& value, const std::string& key)
{
    // The type test must come first: get_ref on a value that is no string throws the JSON
    // library's own exception, not a ManifestError.
    if (!value.is_string() || value.get_ref<const std::string&>().empty())
    {
        throw ManifestError("Invalid value for the name '" + key + "'. Expected non-empty string");
    }
    return value.get<std::string>();
}

const Json& nonEmptyObject(const Json& value, const std::string& key)
{
    if (!value.is_object() || value.empty())
    {
        throw ManifestError("Invalid value for the name '" + key +
                            "'. Expected non-empty JSON object i.e. collection of name/value "
                            "pairs");
    }
    return value;
}

const Json& nonEmptyArray(const Json& value, const std::string& key)
{
    if (!value.is_array() || value.empty())
    {
        throw ManifestError("Invalid value for the name '" + key + "'. Expected non-empty array");
    }
    return value;
}

std::vector<std::string> nonEmptyStrings(const Json& value, const std::string& key)
{
    std::vector<std::string> strings;
    for (const Json& element : nonEmptyArray(value, key))
    {
        if (!element.is_string() || element.get_ref<const std::string&>().empty())
        {
            throw ManifestError("Invalid array value for the name '" + key +
                                "'. Expected non-empty string");
        }
        strings.push_back(element.get<std::string>());
    }
    return strings;
}

// An enumerated value, written exactly as the runtime compares it: the library's generator takes
// any letter case, but the runtime then refuses the component or binds it otherwise than the
// generated glue does.
std::string choice(const Json& object, const std::string& key, const std::string& fallback,
                   const std::vector<std::string>& choices)
{
    const Json* value = optional(object, key);
    if (value == nullptr)
    {
        // The fallback is not compared with `choices`, so a caller has to pass one that is among
        // them.
        return fallback;
    }
    if (!value->is_string())
    {
        throw ManifestError("Invalid value for the name '" + key + "'. Expected string");
    }
    const std::string& text = value->get_ref<const std::string&>();
    if (std::find(choices.begin(), choices.end(), text) != choices.end())
    {
        return text;
    }
    std::string list;
    for (const std::string& c : choices)
    {
        list += (list.empty() ? "" : ", ") + c;
    }
    throw ManifestError("Invalid value '" + text + "' for the name '" + key +
                        "'. The valid choices are : [" + list + "]");
}

void requireType(const Json& object, const std::string& key, bool (Json::*isType)() const,
                 const std::string& type)
{
    // An absent key passes, so this checks optional keys; JSON null is present and fails unless
    // `isType` accepts it.
    const Json* value = optional(object, key);
    if (value != nullptr && !(value->*isType)())
    {
        throw ManifestError("Invalid value for the name '" + key + "'. Expected " + type);
    }
}

bool isIdentifier(const std::string& text)
{
    // The character functions are undefined for negative values, so each char is taken as
    // unsigned; a byte of a UTF-8 sequence would otherwise be negative where char is signed.
    return !text.empty() && !std::isdigit(static_cast<unsigned char>(text[0])) &&
           std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

std::string symbolBase(const std::string& name)
{
    std::string base;
    for (std::size_t at = 0; at < name.size(); ++at)
    {
        // At the last character, compare sees just that one and finds no match, so nothing is read
        // past the end. "a::B" gives "a_B"; a lone ':' is copied as it is, and the isIdentifier
        // check in readComponent then refuses the name.
        if (name.compare(at, 2, "::") == 0)
        {
            base += '_';
            ++at;
        }
        else
        {
            base += name[at];
        }
    }
    return base;
}

ReferenceGlue readReference(const Json& reference)
{
    if (!reference.is_object())
    {
        throw ManifestError("Invalid array value for the name 'references'. Expected JSON object");
    }
    ReferenceGlue glue;
    glue.name = nonEmptyString(mandatory(reference, "name"), "name");
    glue.interfaceName = nonEmptyString(mandatory(reference, "interface"), "interface");
    const std::string cardinality =
        choice(reference, "cardinality", "1..1", {"1..1", "0..1", "1..n", "0..n"});
    // The upper bound is the last character: "0..n" and "1..n" set multiple, "0..1" and "1..1" do
    // not.
    glue.multiple = cardinality.back() == 'n';
    glue.dynamic = choice(reference, "policy", "static", {"static", "dynamic"}) == "dynamic";
    // Called for its check alone: a bad value throws, and a good one is not needed by the glue.
    choice(reference, "policy-option", "reluctant", {"reluctant", "greedy"});
    requireType(reference, "target", &Json::is_string, "string");
    return glue;
}

// "inject-references": true (the default) or false for all references, or the names of those
// injected.
void markInjected(const Json& component, ComponentGlue& glue)
{
    const Json* inject = optional(component, "inject-references");
    if (inject == nullptr || inject->is_boolean())
    {
        const bool all = inject == nullptr || inject->get<bool>();
        for (ReferenceGlue& reference : glue.references)
        {
            reference.injected = all;
        }
        return;
    }
    // Every element must be a string before the loop below, which calls get<std::string>() on a
    // name that matches nothing.
    if (!inject->is_array() || inject->empty() ||
        !std::all_of(inject->begin(), inject->end(), [](const Json& e) { return e.is_string(); }))
    {
        throw ManifestError("Invalid JSON value for the name 'inject-references'. Expected "
                            "boolean or non-empty array of strings");
    }
    // ReferenceGlue starts with injected set to true, so without this reset the references that
    // are not listed would stay injected.
    for (ReferenceGlue& reference : glue.references)
    {
        reference.injected = false;
    }
    for (const Json& name : *inject)
    {
        // readReferences has refused repeated names by now, so at most one reference matches. A
        // name listed twice here just sets the same flag again.
        const auto named = std::find_if(glue.references.begin(), glue.references.end(),
                                        [&name](const ReferenceGlue& r) { return r.name == name; });
        if (named == glue.references.end())
        {
            throw ManifestError("The injected reference with name '" + name.get<std::string>() +
                                "' does not match any of this service's references");
        }
        named->injected = true;
    }
}

void readReferences(const Json& component, ComponentGlue& glue)
{
    const Json* references = optional(component, "references");
    std::set<std::string> names;
    std::string repeated;
    // The two branches yield a temporary array, empty or a copy, which lives until the loop ends.
    // That is enough because readReference copies the strings it keeps.
    for (const Json& reference :
         references == nullptr ? Json::array() : nonEmptyArray(*references, "references"))
    {
        glue.references.push_back(readReference(reference));
        // Repeated names are gathered first and reported together after the loop, so one run shows
        // them all; a name given three times is listed twice.
        if (!names.insert(glue.references.back().name).second)
        {
            repeated += glue.references.back().name + " ";
        }
    }
    if (!repeated.empty())
    {
        throw ManifestError("Duplicate service reference names found. Reference names must be "
                            "unique. Duplicate names: " +
                            repeated);
    }

    // This must run before the loop below, which reads the final injected flags, and after the
    // check for duplicates, since it finds references by name.
    markInjected(component, glue);
    for (const ReferenceGlue& reference : glue.references)
    {
        // Only an injected dynamic reference has its name pasted into method names. "log.sink" is
        // therefore accepted for a static reference, or for one that is not injected, but refused
        // here.
        if (reference.injected && reference.dynamic && !isIdentifier(reference.name))
        {
            throw ManifestError("Invalid value '" + reference.name +
                                "' for the name 'name'. The methods Bind" + reference.name +
                                " and Unbind" + reference.name +
                                " of a dynamic reference need a name that is a C++ identifier");
        }
    }
}

void checkConfiguration(const Json& component)
{
    const Json* policy = optional(component, "configuration-policy");
    const Json* pids = optional(component, "configuration-pid");
    if (policy == nullptr && pids == nullptr)
    {
        return;
    }
    // Exactly one of the two keys is present at this point, since the case of neither has returned
    // above.
    if (policy == nullptr || pids == nullptr)
    {
        throw ManifestError("Error: Both configuration-policy and configuration-pid must be "
                            "present in the manifest.json file to participate in Configuration "
                            "Admin.");
    }
    choice(component, "configuration-policy", "ignore", {"require", "optional", "ignore"});
    const std::vector<std::string> given = nonEmptyStrings(*pids, "configuration-pid");
    if (optional(component, "factory") != nullptr && given.size() > 1)
    {
        throw ManifestError("Error: For factory components, the configuration-pid array may only "
                            "contain one entry");
    }
    // The unchecked get calls rely on readComponent having tested "name" and
    // "implementation-class" as strings before it calls this function.
    const std::string name = component.contains("name")
                                 ? component["name"].get<std::string>()
                                 : component["implementation-class"].get<std::string>();
    std::set<std::string> pidSet;
    for (const std::string& pid : given)
    {
        // "$" stands for the component's name, so it is replaced before the comparison: for a
        // component named "a::B", the list ["$", "a::B"] is refused as a duplicate. The name is
        // compared as written, not in its symbolBase form.
        if (!pidSet.insert(pid == "$" ? name : pid).second)
        {
            throw ManifestError("configuration-pid error in the manifest. Duplicate pid "
                                "detected: " +
                                pid);
        }
    }
}

ComponentGlue readComponent(const Json& component)
{
    if (!component.is_object())
    {
        throw ManifestError("Invalid array value for the name 'components'. Expected JSON object");
    }
    ComponentGlue glue;
    glue.implementationClass =
        nonEmptyString(mandatory(component, "implementation-class"), "implementation-class");
    // These type checks come before any use of the values: the reads of "name" and "immediate"
    // below would throw the JSON library's exception on a wrong type.
    requireType(component, "name", &Json::is_string, "string");
    requireType(component, "enabled", &Json::is_boolean, "boolean");
    requireType(component, "immediate", &Json::is_boolean, "boolean");
    requireType(component, "properties", &Json::is_object, "JSON object");
    requireType(component, "factory", &Json::is_string, "string");
    const std::string name = component.contains("name") ? component["name"].get<std::string>()
                                                        : glue.implementationClass;
    glue.symbolBase = symbolBase(name);
    // This also catches an empty "name", which passes the type check above but gives an empty
    // symbol base. A class name with template arguments is refused too, unless "name" supplies a
    // usable one.
    if (!isIdentifier(glue.symbolBase))
    {
        throw ManifestError("Invalid value '" + name + "' for the name '" +
                            (component.contains("name") ? "name" : "implementation-class") +
                            "'. The entry points NewInstance_" + glue.symbolBase +
                            " and DeleteInstance_" + glue.symbolBase + " are no C identifiers");
    }

    if (const Json* service = optional(component, "service"))
    {
        nonEmptyObject(*service, "service");
        glue.interfaces = nonEmptyStrings(mandatory(*service, "interfaces"), "interfaces");
        choice(*service, "scope", "singleton", {"singleton", "bundle", "prototype"});
    }
    else if (component.value("immediate", true) == false)
    {
        throw ManifestError("Invalid value for the name 'immediate'. A component that provides "
                            "no service must be immediate");
    }
    // Needs the name checks above to have passed, because it reads the component's name again
    // without testing its type.
    checkConfiguration(component);
    readReferences(component, glue);
    return glue;
}

} // namespace

std::vector<ComponentGlue> readComponents(const nlohmann::json& manifest)
{
    // A manifest that is an array or a plain value cannot hold "scr", so it gets the same message
    // as an object without that key.
    if (!manifest.is_object())
    {
        throw ManifestError("Mandatory name 'scr' missing from the manifest");
    }
    const Json& scr = nonEmptyObject(mandatory(manifest, "scr"), "scr");
    const Json& version = mandatory(scr, "version");
    // A number written as 1.0 is a floating-point value to the JSON library and is refused here,
    // before the comparison with 1.
    if (!version.is_number_integer())
    {
        throw ManifestError("Invalid value for the name 'version'. Expected int");
    }
    if (version.get<std::int64_t>() != 1)
    {
        throw ManifestError("Unsupported manifest file version '" + version.dump() + "'");
    }
    std::vector<ComponentGlue> components;
    std::set<std::string> symbols;
    for (const Json& component : nonEmptyArray(mandatory(scr, "components"), "components"))
    {
        // A fault in one component throws out of the whole function, so a caller gets the records
        // of all components or none.
        components.push_back(readComponent(component));
        // Two components of one name, or of names that differ only in "::" against "_", would
        // define the same entry points.
        if (!symbols.insert(components.back().symbolBase).second)
        {
            throw ManifestError("Duplicate component entry points NewInstance_" +
                                components.back().symbolBase + ": component names must be unique");
        }
    }
    return components;
}

} // namespace scrcodegen
