/*
 * Turns the manifest's map into component descriptions, checking types, allowed values and
 * duplicates on the way. ParseComponentDescriptions walks the array, ParseComponent reads one
 * entry and ParseReference one of its references, all through small getters that throw with the
 * place of the error in the message. What goes wrong inside one component is caught in the loop
 * and handed to `warn`, so the others still load; a wrong version or a missing array ends the
 * whole parse. FactoryInstance derives a further description from a parsed one.
 */
#include "metadata/ComponentDescription.h"

#include "cppmicroservices/LDAPFilter.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <stdexcept>

namespace cppmicroservices::ds
{

namespace ComponentConstants = service::component::ComponentConstants;

// Removes one leading pair only: "::a::B" becomes "a::B", and "a::B" stays as it is.
std::string StripColons(std::string const& id)
{
    return id.size() >= 2 && id[0] == ':' && id[1] == ':' ? id.substr(2) : id;
}

namespace
{
// The pointer refers into `map`, so it is good only while the map lives and keeps the entry. Null
// means absent, which callers treat differently from a value of the wrong type.
Any const* Find(AnyMap const& map, std::string const& key)
{
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

// The fallback stands in for an absent key only. A value that is not a string throws even when the
// key is optional, and an empty string is returned as it is, so callers that cannot use one check
// for it.
std::string GetString(AnyMap const& map, std::string const& key, std::string const& where,
                      bool required, std::string const& fallback = std::string())
{
    Any const* v = Find(map, key);
    if (v == nullptr)
    {
        if (required)
        {
            throw std::runtime_error(where + ": missing required key \"" + key + "\"");
        }
        return fallback;
    }
    auto const* s = any_cast<std::string>(v);
    if (s == nullptr)
    {
        throw std::runtime_error(where + ": \"" + key + "\" must be a string");
    }
    return *s;
}

bool GetBool(AnyMap const& map, std::string const& key, std::string const& where, bool fallback)
{
    Any const* v = Find(map, key);
    if (v == nullptr)
    {
        return fallback;
    }
    // The type must be exactly bool: a number 1 or the string "true" is refused, not converted.
    auto const* b = any_cast<bool>(v);
    if (b == nullptr)
    {
        throw std::runtime_error(where + ": \"" + key + "\" must be a bool");
    }
    return *b;
}

// An empty array passes here and gives an empty result; callers that need an entry follow up with
// CheckNotEmpty.
std::vector<std::string> GetStrings(Any const& value, std::string const& key,
                                    std::string const& where)
{
    auto const* list = any_cast<std::vector<Any>>(&value);
    if (list == nullptr)
    {
        throw std::runtime_error(where + ": \"" + key + "\" must be an array of strings");
    }
    std::vector<std::string> result;
    for (auto const& e : *list)
    {
        auto const* s = any_cast<std::string>(&e);
        if (s == nullptr || s->empty())
        {
            throw std::runtime_error(where + ": \"" + key + "\" must hold non-empty strings only");
        }
        result.push_back(*s);
    }
    return result;
}

/// An array given for `key` must hold something: an empty one (also what JSON nulls leave of one
/// when the manifest is read) refuses the component, in the library's words.
template <class List>
void CheckNotEmpty(List const& list, std::string const& key)
{
    if (list.empty())
    {
        throw std::runtime_error("Value for the name '" + key + "' cannot be empty.");
    }
}

// Compares exactly, so "Singleton" is refused where "singleton" is allowed, unlike CheckChoice
// below.
void OneOf(std::string const& value, std::vector<std::string> const& allowed,
           std::string const& key, std::string const& where)
{
    if (std::find(allowed.begin(), allowed.end(), value) == allowed.end())
    {
        throw std::runtime_error(where + ": invalid value \"" + value + "\" for \"" + key + "\"");
    }
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

/// The reference kinds are checked in lower case, with the library's wording; what passes is then
/// compared as written.
void CheckChoice(std::string const& value, std::vector<std::string> const& choices)
{
    if (std::find(choices.begin(), choices.end(), Lower(value)) != choices.end())
    {
        return;
    }
    std::string list;
    for (auto const& c : choices)
    {
        // Builds the list for the message, for example "static, dynamic".
        list += (list.empty() ? "" : ", ") + c;
    }
    throw std::runtime_error("Invalid value '" + value + "'. The valid choices are : [" + list +
                             "].");
}

ReferenceDescription ParseReference(Any const& value, std::string const& where)
{
    auto const* map = any_cast<AnyMap>(&value);
    if (map == nullptr)
    {
        throw std::runtime_error(where + ": every reference must be an object");
    }
    ReferenceDescription ref;
    // The name is read first because the messages for all later keys quote it.
    ref.name = GetString(*map, "name", where + " reference", true);
    std::string const refWhere = where + " reference \"" + ref.name + "\"";
    ref.interfaceName = StripColons(GetString(*map, "interface", refWhere, true));
    // Tested after the colons are stripped, so an interface given as "::" is refused as well.
    if (ref.name.empty() || ref.interfaceName.empty())
    {
        throw std::runtime_error(refWhere + ": name and interface must not be empty");
    }

    std::vector<std::string> const cardinalities{"0..1", "1..1", "0..n", "1..n"};
    // Passing the field itself as the fallback keeps the default of ReferenceDescription when the
    // key is absent. The policy and its option are read the same way.
    ref.cardinality = GetString(*map, "cardinality", refWhere, false, ref.cardinality);
    CheckChoice(ref.cardinality, cardinalities);
    // CheckChoice ignores case and lets "0..N" through; this exact comparison stops it, so that
    // the character tests below see only the four known spellings.
    if (std::find(cardinalities.begin(), cardinalities.end(), ref.cardinality) ==
        cardinalities.end())
    {
        throw std::runtime_error(ref.cardinality + " is not a valid ReferenceCardinality string");
    }
    // The spelling is one of four, each four characters long, so positions 0 and 3 exist: "1..n"
    // is mandatory and multiple, "0..1" is neither.
    ref.mandatory = ref.cardinality[0] == '1';
    ref.multiple = ref.cardinality[3] == 'n';

    // Anything but "static" is dynamic and anything but "reluctant" greedy, so "Static" passes
    // the check and is dynamic.
    ref.policy = GetString(*map, "policy", refWhere, false, ref.policy);
    CheckChoice(ref.policy, {"static", "dynamic"});
    ref.dynamic = ref.policy != "static";
    ref.policyOption = GetString(*map, "policy-option", refWhere, false, ref.policyOption);
    CheckChoice(ref.policyOption, {"reluctant", "greedy"});
    ref.greedy = ref.policyOption != "reluctant";

    ref.target = GetString(*map, "target", refWhere, false);
    if (!ref.target.empty())
    {
        try
        {
            // Built only because its constructor throws on a malformed filter; the description
            // keeps the target as text.
            LDAPFilter check(ref.target);
        }
        catch (std::exception const& e)
        {
            // Such a reference could never bind: refuse the component now rather than let it
            // wait for nothing.
            throw std::runtime_error(refWhere + ": invalid target filter \"" + ref.target +
                                     "\": " + e.what());
        }
    }
    return ref;
}

// The order of the reads matters, as later defaults rest on earlier results: the name falls back
// to the class, `immediate` depends on the service, and a "$" pid takes the name. Any throw drops
// the whole component, not just the key at fault.
ComponentDescription ParseComponent(AnyMap const& map, std::string const& where,
                                    std::function<void(std::string const&)> const& warn)
{
    ComponentDescription d;
    d.implementationClass = GetString(map, "implementation-class", where, true);
    if (d.implementationClass.empty())
    {
        throw std::runtime_error(where + ": \"implementation-class\" must not be empty");
    }
    d.name = GetString(map, "name", where, false, d.implementationClass);
    // Kept apart from the name because FactoryInstance renames its copy, while SymbolBase must go
    // on giving the same result for it.
    d.entryPointName = d.name;
    std::string const compWhere = where + " \"" + d.name + "\"";
    d.enabled = GetBool(map, "enabled", compWhere, true);
    d.factory = GetString(map, "factory", compWhere, false);
    if (Any const* props = Find(map, "factory-properties"))
    {
        auto const* p = any_cast<AnyMap>(props);
        if (p == nullptr)
        {
            throw std::runtime_error(compWhere + ": \"factory-properties\" must be an object");
        }
        d.factoryProperties = *p;
    }

    if (Any const* service = Find(map, "service"))
    {
        auto const* s = any_cast<AnyMap>(service);
        if (s == nullptr)
        {
            throw std::runtime_error(compWhere + ": \"service\" must be an object");
        }
        Any const* interfaces = Find(*s, "interfaces");
        if (interfaces == nullptr)
        {
            throw std::runtime_error(compWhere + ": \"service.interfaces\" is required");
        }
        auto const interfaceNames = GetStrings(*interfaces, "service.interfaces", compWhere);
        CheckNotEmpty(interfaceNames, "interfaces");
        for (auto const& i : interfaceNames)
        {
            d.interfaces.push_back(StripColons(i));
        }
        d.scope = GetString(*s, "scope", compWhere, false, "singleton");
        OneOf(d.scope, {"singleton", "bundle", "prototype"}, "service.scope", compWhere);
    }
    // Without a service the default is true, with one it is false. The service block therefore has
    // to be read before this.
    d.immediate = GetBool(map, "immediate", compWhere, !d.ProvidesService());
    // Only an explicit "immediate": false can lead here, since the default is true for a component
    // without a service.
    if (!d.immediate && !d.ProvidesService())
    {
        throw std::runtime_error(compWhere + ": a component without a service must be immediate");
    }

    Any const* policy = Find(map, "configuration-policy");
    Any const* pids = Find(map, "configuration-pid");
    // True when exactly one of the two keys is present. That is a warning, not an error: the
    // component loads with the default policy and no pids from the manifest.
    if ((policy == nullptr) != (pids == nullptr))
    {
        warn(
            compWhere +
            ": \"configuration-policy\" and \"configuration-pid\" must be given together; both are "
            "ignored");
    }
    else if (policy != nullptr)
    {
        d.configurationPolicy = GetString(map, "configuration-policy", compWhere, true);
        OneOf(d.configurationPolicy,
              {ComponentConstants::CONFIG_POLICY_IGNORE, ComponentConstants::CONFIG_POLICY_OPTIONAL,
               ComponentConstants::CONFIG_POLICY_REQUIRE},
              "configuration-policy", compWhere);
        std::set<std::string> seen;
        auto const pidNames = GetStrings(*pids, "configuration-pid", compWhere);
        CheckNotEmpty(pidNames, "configuration-pid");
        for (auto const& pid : pidNames)
        {
            // Resolved before the duplicate test, so for a component named a.B the list ["$",
            // "a.B"] counts as a duplicate. The order of the manifest is kept in the result.
            std::string const resolved = pid == "$" ? d.name : pid;
            if (!seen.insert(resolved).second)
            {
                throw std::runtime_error(compWhere + ": duplicate configuration pid \"" + resolved +
                                         "\"");
            }
            d.configurationPids.push_back(resolved);
        }
    }

    if (Any const* props = Find(map, "properties"))
    {
        auto const* p = any_cast<AnyMap>(props);
        if (p == nullptr)
        {
            throw std::runtime_error(compWhere + ": \"properties\" must be an object");
        }
        d.properties = *p;
    }

    if (Any const* refs = Find(map, "references"))
    {
        auto const* list = any_cast<std::vector<Any>>(refs);
        if (list == nullptr)
        {
            throw std::runtime_error(compWhere + ": \"references\" must be an array");
        }
        CheckNotEmpty(*list, "references");
        // Reference names have to be unique within one component only; another component may use
        // the same ones.
        std::set<std::string> names;
        for (auto const& r : *list)
        {
            auto ref = ParseReference(r, compWhere);
            if (!names.insert(ref.name).second)
            {
                throw std::runtime_error(compWhere + ": duplicate reference name \"" + ref.name +
                                         "\"");
            }
            d.references.push_back(ref);
        }
    }
    return d;
}
} // namespace

// Replaces each "::" of the entry point name by one underscore, so "a::b::C" gives "a_b_C". A
// single colon is copied: "a:::b" gives "a_:b".
std::string ComponentDescription::SymbolBase() const
{
    std::string result;
    for (std::size_t i = 0; i < entryPointName.size(); ++i)
    {
        // The length is tested before the next character is read, so a colon at the very end is
        // copied like any other character.
        if (entryPointName[i] == ':' && i + 1 < entryPointName.size() &&
            entryPointName[i + 1] == ':')
        {
            result += '_';
            // Steps over the second colon of the pair, which would otherwise be looked at again.
            ++i;
        }
        else
        {
            result += entryPointName[i];
        }
    }
    return result;
}

ComponentDescription FactoryInstance(ComponentDescription const& factory, std::string const& pid)
{
    ComponentDescription instance = factory;
    instance.name = factory.name + "_" + pid;
    // Replaces the factory's whole list, so the copy follows this one configuration alone.
    instance.configurationPids = {pid};
    // The copy must not carry the factory's own identifier or properties.
    instance.factory.clear();
    instance.factoryProperties = AnyMap(AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS);
    return instance;
}

// The part before the first tilde: "a~b~c" gives "a". A pid without a tilde gives an empty string,
// and so does one that begins with it.
std::string FactoryPidOf(std::string const& pid)
{
    auto const tilde = pid.find('~');
    return tilde == std::string::npos ? std::string() : pid.substr(0, tilde);
}

std::vector<ComponentDescription>
ParseComponentDescriptions(AnyMap const& scr, std::function<void(std::string const&)> const& warn)
{
    std::string const where = "scr";
    Any const* version = Find(scr, "version");
    // The order of the tests matters: the pointer casts rule out a missing value and a wrong type
    // before the last cast, which would throw on a wrong type. A version held as a string or
    // another number type is refused.
    if (version == nullptr || any_cast<int>(version) == nullptr || any_cast<int>(*version) != 1)
    {
        throw std::runtime_error(where + ": \"version\" must be 1");
    }
    Any const* components = Find(scr, "components");
    auto const* list = components == nullptr ? nullptr : any_cast<std::vector<Any>>(components);
    // Reached both when the key is absent and when its value is not an array. An empty array is
    // accepted and gives an empty result.
    if (list == nullptr)
    {
        throw std::runtime_error(where + ": \"components\" must be an array");
    }
    std::vector<ComponentDescription> result;
    std::set<std::string> names;
    for (std::size_t i = 0; i < list->size(); ++i)
    {
        // Inside the loop, so that a failure costs one component and the loop goes on.
        try
        {
            auto const* map = any_cast<AnyMap>(&(*list)[i]);
            if (map == nullptr)
            {
                throw std::runtime_error("a component must be an object");
            }
            auto d = ParseComponent(*map, "component", warn);
            // A name is taken only once its component has parsed, so a broken entry does not block
            // a later one of the same name. Of two good ones the first stays and the second is
            // reported.
            if (!names.insert(d.name).second)
            {
                throw std::runtime_error("duplicate component name \"" + d.name + "\"");
            }
            result.push_back(std::move(d));
        }
        catch (std::exception const& e)
        {
            // The index counts from 0 and covers the refused entries too, so it points into the
            // manifest's array and not into the result.
            warn(std::string(e.what()) +
                 " Could not load the component with index: " + std::to_string(i));
        }
    }
    return result;
}

} // namespace cppmicroservices::ds
