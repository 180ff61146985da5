#ifndef CPPMICROSERVICES_SRC_SERVICE_HOOKREGISTRATIONS_H
#define CPPMICROSERVICES_SRC_SERVICE_HOOKREGISTRATIONS_H

#include <array>
#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace cppmicroservices
{

/// How many services of each hook interface are in the registry, so that lookups, events and
/// listener changes ask for hooks only while there are some: with none, a hot path pays one
/// atomic load. Kept by the registry as registrations enter and leave its index.
class HookRegistrations
{
public:
    enum Kind : std::size_t
    {
        ServiceFind,
        ServiceEventListener,
        ServiceListener,
        BundleFind,
        BundleEvent,
        KindCount
    };

    bool Any(Kind kind) const { return counts[kind].load(std::memory_order_acquire) != 0; }
    /// Whether these interfaces (a registration's) include the hook interface of `kind`.
    static bool Includes(std::vector<std::string> const& interfaces, Kind kind);

    void Registered(std::vector<std::string> const& interfaces) { Count(interfaces, 1); }
    void Unregistered(std::vector<std::string> const& interfaces) { Count(interfaces, -1); }
    /// The registry was emptied at once.
    void Clear();

private:
    void Count(std::vector<std::string> const& interfaces, long delta);

    std::array<std::atomic<long>, KindCount> counts{};
};

} // namespace cppmicroservices

#endif // CPPMICROSERVICES_SRC_SERVICE_HOOKREGISTRATIONS_H
