#ifndef CPPMICROSERVICES_DS_MANAGER_CONFIGURATIONTRACKER_H
#define CPPMICROSERVICES_DS_MANAGER_CONFIGURATIONTRACKER_H

#include "metadata/ComponentDescription.h"

#include "cppmicroservices/Any.h"
#include "cppmicroservices/AnyMap.h"
#include "cppmicroservices/cm/ConfigurationAdmin.hpp"

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace cppmicroservices::ds
{

/// The configurations of one component's pids as last seen, their properties and change counts
/// (0 = none, or never updated), and the component properties they make with the manifest's.
/// Not locked itself: its owner calls it under the component's lock.
class ConfigurationTracker
{
public:
    explicit ConfigurationTracker(ComponentDescription const& description);

    /// The configuration `pid` of `admin` if it was updated at least once, else null. Read
    /// without side effects: GetConfiguration would make and keep an empty one. Throws what
    /// ListConfigurations throws.
    static std::shared_ptr<service::cm::Configuration> Find(service::cm::ConfigurationAdmin& admin,
                                                            std::string const& pid);

    /// Whether configurations are consulted at all.
    bool Used() const { return used; }
    /// Policy "require": every pid has an updated configuration. Otherwise always.
    bool Satisfied() const;

    /// What each pid's configuration was when it was last read or changed.
    struct State
    {
        AnyMap properties{AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS};
        unsigned long changeCount = 0;
    };
    using Snapshot = std::map<std::string, State>;

    /// Reads every pid from `admin` (none when null); `onError` hears a failed listing. Touches
    /// nothing the owner's lock guards, so that it is called without it.
    Snapshot Read(std::shared_ptr<service::cm::ConfigurationAdmin> const& admin,
                  std::function<void(std::exception_ptr)> const& onError) const;
    /// Takes what Read read as the configurations. Returns whether any change count differs from
    /// before.
    bool Replace(Snapshot snapshot);
    /// One pid changed; changeCount 0 = deleted. Returns whether that is news.
    bool Apply(std::string const& pid, AnyMap const& properties, unsigned long changeCount);

    /// The component properties: the manifest's, overlaid by the configurations' in pid order
    /// (a later pid wins over an earlier one, every pid over the manifest), then component.name
    /// and component.id unless already present.
    std::unordered_map<std::string, Any>
    ComponentProperties(AnyMap const& manifest, std::string const& name, unsigned long id) const;

private:
    bool const used;
    bool const required;
    std::vector<std::string> const pids;
    Snapshot states;
};

} // namespace cppmicroservices::ds

#endif
