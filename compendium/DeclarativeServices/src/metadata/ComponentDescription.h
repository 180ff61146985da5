#ifndef CPPMICROSERVICES_DS_METADATA_COMPONENTDESCRIPTION_H
#define CPPMICROSERVICES_DS_METADATA_COMPONENTDESCRIPTION_H

#include "cppmicroservices/AnyMap.h"
#include "cppmicroservices/servicecomponent/ComponentConstants.hpp"

#include <functional>
#include <string>
#include <vector>

namespace cppmicroservices::ds
{

/// A reference as the runtime uses it: policy and option already mapped to flags.
struct ReferenceDescription
{
    std::string name;
    std::string interfaceName;
    std::string target;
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

    bool ProvidesService() const { return !interfaces.empty(); }
    /// Whether configurations are consulted at all.
    bool UsesConfiguration() const
    {
        return configurationPolicy !=
                   service::component::ComponentConstants::CONFIG_POLICY_IGNORE &&
               !configurationPids.empty();
    }
    /// Base of the entry-point names: the name with every "::" turned into "_".
    std::string SymbolBase() const;
};

/// An interface id as the registry keeps it: without a leading "::".
std::string StripColons(std::string const& id);

/// Parses the "scr" block of a manifest. A wrong scr.version or a missing component list throws
/// std::runtime_error. A faulty component is skipped and reported through `warn` as
/// "<reason> Could not load the component with index: <i>"; the others load.
std::vector<ComponentDescription>
ParseComponentDescriptions(AnyMap const& scr, std::function<void(std::string const&)> const& warn);

} // namespace cppmicroservices::ds

#endif
