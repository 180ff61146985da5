#ifndef CPPMICROSERVICES_DS_METADATA_COMPONENTDESCRIPTION_H
#define CPPMICROSERVICES_DS_METADATA_COMPONENTDESCRIPTION_H

#include "cppmicroservices/AnyMap.h"
#include "cppmicroservices/servicecomponent/ComponentConstants.hpp"

#include <functional>
#include <string>
#include <vector>

namespace cppmicroservices::ds
{

/// A reference as the runtime uses it: policy and option already mapped to flags, and as the
/// manifest writes them.
struct ReferenceDescription
{
    std::string name;
    std::string interfaceName;
    std::string target;
    std::string cardinality = "1..1";
    std::string policy = "static";
    std::string policyOption = "reluctant";
    bool mandatory = true;
    bool multiple = false;
    bool dynamic = false;
    bool greedy = false;
};

/// One entry of a manifest's "scr.components", checked and with defaults filled in.
struct ComponentDescription
{
    std::string implementationClass;
    std::string name;
    bool enabled = true;
    bool immediate = true;
    std::string configurationPolicy = service::component::ComponentConstants::CONFIG_POLICY_IGNORE;
    std::vector<std::string> configurationPids;
    AnyMap properties{AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS};
    std::vector<std::string> interfaces;
    std::string scope = "singleton";
    std::vector<ReferenceDescription> references;
    /// A component factory's name ("factory"), and the properties it has instead of
    /// `properties` ("factory-properties"); empty for any other component.
    std::string factory;
    AnyMap factoryProperties{AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS};
    /// The name its entry points are made of: its own, or for an instance made from a factory
    /// configuration, the factory component's.
    std::string entryPointName;

    bool ProvidesService() const { return !interfaces.empty(); }
    bool IsFactory() const { return !factory.empty(); }
    /// A component factory with configurations is never satisfied itself: each configuration
    /// of one of its pids used as a factory pid ("pid~name") makes an instance of its own.
    bool MakesFactoryInstances() const { return IsFactory() && UsesConfiguration(); }
    /// Whether configurations are consulted at all.
    bool UsesConfiguration() const
    {
        return configurationPolicy !=
                   service::component::ComponentConstants::CONFIG_POLICY_IGNORE &&
               !configurationPids.empty();
    }
    /// Base of the entry-point names: the entry-point name with every "::" turned into "_".
    std::string SymbolBase() const;
};

/// The instance of a component factory for the factory configuration `pid` ("factoryPid~name"):
/// named "<factory's name>_<pid>", configured by that configuration alone, with the factory's
/// manifest properties and references, and its entry points.
ComponentDescription FactoryInstance(ComponentDescription const& factory, std::string const& pid);

/// The factory pid of a factory configuration's pid, the part before its first "~"; empty for
/// any other pid.
std::string FactoryPidOf(std::string const& pid);

/// An interface id as the registry keeps it: without a leading "::".
std::string StripColons(std::string const& id);

/// Parses the "scr" block of a manifest. A wrong scr.version or a missing component list throws
/// std::runtime_error. A faulty component is skipped and reported through `warn` as
/// "<reason> Could not load the component with index: <i>"; the others load.
std::vector<ComponentDescription>
ParseComponentDescriptions(AnyMap const& scr, std::function<void(std::string const&)> const& warn);

} // namespace cppmicroservices::ds

#endif
