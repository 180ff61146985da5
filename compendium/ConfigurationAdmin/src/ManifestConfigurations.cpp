/*
 * Reads the configurations a bundle ships in its manifest, hands them to `provide` when the bundle
 * has started, and takes back at its stop those that are still as they were left. `Parse` turns
 * the headers into (pid, properties) pairs and collects complaints, which `BundleStarted` logs as
 * warnings. The record in `byBundle` ties a start to its stop: it is made empty before anything is
 * provided and filled afterwards. The mutex guards only that map, so `provide` and the removals
 * run without it.
 */
#include "ManifestConfigurations.h"

#include "ConfigurationImpl.h"

namespace cppmicroservices::cm
{

namespace
{
constexpr char section[] = "cm";

std::string Describe(Bundle const& bundle)
{
    return "bundle " + bundle.GetSymbolicName() + " (id " + std::to_string(bundle.GetBundleId()) +
           ")";
}
} // namespace

ManifestConfigurations::ManifestConfigurations(std::shared_ptr<compendium::BundleLog const> l,
                                               Provide p)
    : log(std::move(l)), provide(std::move(p))
{
}

std::vector<std::pair<std::string, AnyMap>>
ManifestConfigurations::Parse(AnyMap const& headers, std::vector<std::string>& problems)
{
    std::vector<std::pair<std::string, AnyMap>> result;
    auto it = headers.find(section);
    if (it == headers.end())
    {
        return result;
    }
    // The pointer form of any_cast yields null on a wrong type instead of throwing, so malformed
    // input ends up in `problems`. The casts below rely on the same.
    auto const* cm = any_cast<AnyMap>(&it->second);
    if (cm == nullptr)
    {
        problems.push_back("its \"cm\" section is not an object");
        return result;
    }
    auto version = cm->find("version");
    // The type must match exactly: a version held as the string "1" or the double 1.0 is refused
    // like a missing one.
    auto const* number = version == cm->end() ? nullptr : any_cast<int>(&version->second);
    if (number == nullptr || *number != 1)
    {
        problems.push_back("its \"cm\" section is not version 1");
        return result;
    }
    auto list = cm->find("configurations");
    auto const* entries = list == cm->end() ? nullptr : any_cast<std::vector<Any>>(&list->second);
    if (entries == nullptr)
    {
        problems.push_back("its \"cm\" section has no \"configurations\" array");
        return result;
    }
    // Checked for the whole array before any entry is read, so one non-object voids the section,
    // and the unchecked dereference in the next loop cannot meet null.
    for (auto const& entry : *entries)
    {
        if (any_cast<AnyMap>(&entry) == nullptr)
        {
            problems.push_back("its \"cm\" configurations hold something other than objects");
            return {};
        }
    }
    for (std::size_t i = 0; i < entries->size(); ++i)
    {
        auto const& entry = *any_cast<AnyMap>(&(*entries)[i]);
        auto pid = entry.find("pid");
        auto props = entry.find("properties");
        auto const* pidText = pid == entry.end() ? nullptr : any_cast<std::string>(&pid->second);
        auto const* properties = props == entry.end() ? nullptr : any_cast<AnyMap>(&props->second);
        if (pidText == nullptr || pidText->empty() || properties == nullptr)
        {
            // The index counts from 0: a bad second entry is reported as configuration 1, and the
            // others are still returned.
            problems.push_back("its \"cm\" configuration " + std::to_string(i) +
                               " has no string \"pid\" or no object \"properties\"; it is "
                               "skipped");
            continue;
        }
        // Copied into a map with case-insensitive keys, so "Port" and "port" in one manifest
        // become a single property.
        AnyMap copy(AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS);
        for (auto const& kv : *properties)
        {
            copy.insert(kv);
        }
        result.emplace_back(*pidText, std::move(copy));
    }
    return result;
}

void ManifestConfigurations::BundleStarted(Bundle const& bundle)
{
    long const id = bundle.GetBundleId();
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Seen at the admin's start and by its bundle listener both: once is enough.
        if (!byBundle.emplace(id, std::vector<Provided>()).second)
        {
            return;
        }
    }
    std::vector<std::string> problems;
    auto configurations = Parse(bundle.GetHeaders(), problems);
    for (auto const& problem : problems)
    {
        log->Write(compendium::LogLevel::LOG_WARNING, Describe(bundle) + ": " + problem);
    }
    std::vector<Provided> provided;
    for (auto& configuration : configurations)
    {
        // An empty result means an equal configuration was there already. It is not recorded, so
        // the bundle's stop leaves it alone.
        if (auto done = provide(configuration.first, std::move(configuration.second)))
        {
            provided.push_back(std::move(*done));
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The record is looked up anew because `BundleStopping` may have erased it while the lock
        // was free.
        auto it = byBundle.find(id);
        if (it != byBundle.end())
        {
            it->second = std::move(provided);
            return;
        }
    }
    // The bundle stopped while its configurations were provided.
    Withdraw(provided);
}

void ManifestConfigurations::BundleStopping(Bundle const& bundle)
{
    std::vector<Provided> provided;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = byBundle.find(bundle.GetBundleId());
        if (it == byBundle.end())
        {
            return;
        }
        provided = std::move(it->second);
        // Erasing the record lets the next start of the bundle provide its configurations again.
        byBundle.erase(it);
    }
    Withdraw(provided);
}

void ManifestConfigurations::Withdraw(std::vector<Provided> const& provided)
{
    for (auto const& p : provided)
    {
        // The weak pointer keeps no configuration alive; one that is already destroyed needs no
        // removal.
        if (auto configuration = p.configuration.lock())
        {
            configuration->RemoveIfUnchanged(p.changeCount);
        }
    }
}

} // namespace cppmicroservices::cm
