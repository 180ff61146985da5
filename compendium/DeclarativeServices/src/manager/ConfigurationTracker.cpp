/*
 * Keeps, for each pid of one component, the properties and change count last seen, and merges them
 * with the manifest's properties. State enters in two ways: Read builds a separate snapshot that
 * Replace swaps in whole, and Apply changes a single pid from an event. Read uses only members
 * fixed at construction, which is why it can run without the owner's lock, while Replace and Apply
 * write the shared states. A change count of 0 stands for no configuration throughout.
 */
#include "manager/ConfigurationTracker.h"

#include "cppmicroservices/servicecomponent/ComponentConstants.hpp"

namespace cppmicroservices::ds
{

ConfigurationTracker::ConfigurationTracker(ComponentDescription const& description)
    : used(description.UsesConfiguration()),
      required(description.configurationPolicy ==
               service::component::ComponentConstants::CONFIG_POLICY_REQUIRE),
      pids(description.configurationPids)
{
    // Every pid gets an entry with count 0 up front: Apply tells foreign pids by their absence,
    // and the at() calls elsewhere rely on the keys being there.
    for (auto const& pid : pids)
    {
        states[pid] = State();
    }
}

std::shared_ptr<service::cm::Configuration>
ConfigurationTracker::Find(service::cm::ConfigurationAdmin& admin, std::string const& pid)
{
    // Listed without a filter and matched here, so that any character may appear in a pid.
    for (auto const& config : admin.ListConfigurations(std::string()))
    {
        // The try sits inside the loop so that one removed configuration does not end the search
        // for the others.
        try
        {
            if (config->GetPid() == pid)
            {
                return config;
            }
        }
        catch (std::exception const&)
        {
            // Removed meanwhile.
        }
    }
    return nullptr;
}

bool ConfigurationTracker::Satisfied() const
{
    if (!used || !required)
    {
        return true;
    }
    for (auto const& kv : states)
    {
        if (kv.second.changeCount == 0)
        {
            return false;
        }
    }
    return true;
}

ConfigurationTracker::Snapshot
ConfigurationTracker::Read(std::shared_ptr<service::cm::ConfigurationAdmin> const& admin,
                           std::function<void(std::exception_ptr)> const& onError) const
{
    Snapshot snapshot;
    if (!used)
    {
        return snapshot;
    }
    for (auto const& pid : pids)
    {
        snapshot[pid] = State();
    }
    for (auto it = snapshot.begin(); admin && it != snapshot.end(); ++it)
    {
        std::shared_ptr<service::cm::Configuration> config;
        try
        {
            config = Find(*admin, it->first);
        }
        catch (...)
        {
            onError(std::current_exception());
            // Pids read before the failure keep their values; the rest stay at count 0.
            break;
        }
        try
        {
            if (config)
            {
                it->second.properties = config->GetProperties();
                it->second.changeCount = config->GetChangeCount();
            }
        }
        catch (std::exception const&)
        {
            // Removed meanwhile; its deletion event follows.
        }
    }
    return snapshot;
}

bool ConfigurationTracker::Replace(Snapshot snapshot)
{
    if (!used)
    {
        return false;
    }
    bool changed = false;
    for (auto const& kv : snapshot)
    {
        // Only counts are compared: 3 before and 0 now is a change, 3 and 3 is not, though the
        // snapshot is stored either way.
        changed = changed || states.at(kv.first).changeCount != kv.second.changeCount;
    }
    states = std::move(snapshot);
    return changed;
}

bool ConfigurationTracker::Apply(std::string const& pid, AnyMap const& properties,
                                 unsigned long changeCount)
{
    auto it = states.find(pid);
    if (!used || it == states.end() || it->second.changeCount == changeCount)
    {
        // Not ours, or already seen (also: a deletion of a configuration that never counted).
        return false;
    }
    // Any differing count is accepted, even a lower one: after 3, a deletion's 0 gets here, but a
    // second 0 does not.
    it->second.properties = properties;
    it->second.changeCount = changeCount;
    return true;
}

std::unordered_map<std::string, Any>
ConfigurationTracker::ComponentProperties(AnyMap const& manifest, std::string const& name,
                                          unsigned long id) const
{
    std::unordered_map<std::string, Any> properties(manifest.begin(), manifest.end());
    if (used)
    {
        // Walks pids rather than states, whose map sorts by name: with pids "b", "a" both setting
        // x, the value from "a" must win.
        for (auto const& pid : pids)
        {
            auto const& state = states.at(pid);
            if (state.changeCount == 0)
            {
                continue;
            }
            for (auto const& kv : state.properties)
            {
                properties[kv.first] = kv.second;
            }
        }
    }
    properties.emplace(service::component::ComponentConstants::COMPONENT_NAME, name);
    properties.emplace(service::component::ComponentConstants::COMPONENT_ID, id);
    return properties;
}

} // namespace cppmicroservices::ds
