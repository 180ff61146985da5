#ifndef CPPMICROSERVICES_CM_MANIFESTCONFIGURATIONS_H
#define CPPMICROSERVICES_CM_MANIFESTCONFIGURATIONS_H

#include "BundleLog.h"

#include "cppmicroservices/AnyMap.h"
#include "cppmicroservices/Bundle.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cppmicroservices::cm
{

class ConfigurationImpl;

/// The configurations bundles ship in their manifest's "cm" section:
///     "cm": {"version": 1, "configurations": [{"pid": "<pid>", "properties": {...}}, ...]}
/// A bundle's are provided when it has started and removed when it stops, each only if nobody
/// changed it since.
class ManifestConfigurations
{
public:
    /// What providing one configuration did: the object it created or replaced, and the change
    /// count it left; none when an equal one was there already.
    struct Provided
    {
        std::weak_ptr<ConfigurationImpl> configuration;
        unsigned long changeCount;
    };
    using Provide = std::function<std::optional<Provided>(std::string const& pid, AnyMap)>;

    ManifestConfigurations(std::shared_ptr<compendium::BundleLog const> log, Provide provide);

    /// Provides the bundle's configurations, once per start of it.
    void BundleStarted(Bundle const& bundle);
    /// Removes those of them that are still as the bundle left them.
    void BundleStopping(Bundle const& bundle);

    /// The "cm" section's configurations as (pid, properties) pairs, with what was wrong in it
    /// appended to `problems`: a section that is not version 1, has no "configurations" array,
    /// or holds something other than objects there yields none; an entry without a string
    /// "pid" or an object "properties" is skipped.
    static std::vector<std::pair<std::string, AnyMap>> Parse(AnyMap const& headers,
                                                             std::vector<std::string>& problems);

private:
    /// Removes each configuration that is still the object with the change count it was left at.
    static void Withdraw(std::vector<Provided> const& provided);

    std::shared_ptr<compendium::BundleLog const> const log;
    Provide const provide;

    std::mutex mutex;
    std::map<long, std::vector<Provided>> byBundle; // by bundle id, from its start to its stop
};

} // namespace cppmicroservices::cm

#endif
