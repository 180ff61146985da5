/*
 * Keeps one atomic count per hook interface. The interface names of a registration are first
 * sorted out by their ending, then compared with a fixed table whose index is the Kind, and the
 * matching count moves up or down by `delta`. The counts are independent of each other, and no
 * lock is taken.
 */
#include "service/HookRegistrations.h"

#include "cppmicroservices/BundleEventHook.h"
#include "cppmicroservices/BundleFindHook.h"
#include "cppmicroservices/ServiceEventListenerHook.h"
#include "cppmicroservices/ServiceFindHook.h"
#include "cppmicroservices/ServiceListenerHook.h"

namespace cppmicroservices
{

namespace
{
// The order must be that of the Kind enumerators, because a Kind is used as the index both here
// and in `counts`.
std::array<std::string, HookRegistrations::KindCount> const& HookInterfaces()
{
    static std::array<std::string, HookRegistrations::KindCount> const ids = {
        us_service_interface_iid<ServiceFindHook>(),
        us_service_interface_iid<ServiceEventListenerHook>(),
        us_service_interface_iid<ServiceListenerHook>(),
        us_service_interface_iid<BundleFindHook>(),
        us_service_interface_iid<BundleEventHook>(),
    };
    return ids;
}

// Every hook interface's name ends so: other interfaces are told apart with one comparison.
bool MayBeHook(std::string const& id)
{
    // The size test comes first: for a shorter name the subtraction would wrap around.
    return id.size() > 4 && id.compare(id.size() - 4, 4, "Hook") == 0;
}
} // namespace

bool HookRegistrations::Includes(std::vector<std::string> const& interfaces, Kind kind)
{
    for (auto const& id : interfaces)
    {
        if (MayBeHook(id) && id == HookInterfaces()[kind])
        {
            return true;
        }
    }
    return false;
}

void HookRegistrations::Count(std::vector<std::string> const& interfaces, long delta)
{
    for (auto const& id : interfaces)
    {
        if (!MayBeHook(id))
        {
            continue;
        }
        for (std::size_t kind = 0; kind < KindCount; ++kind)
        {
            if (id == HookInterfaces()[kind])
            {
                // A name listed twice counts twice, so the same list has to be given when the
                // service leaves.
                counts[kind].fetch_add(delta, std::memory_order_acq_rel);
            }
        }
    }
}

void HookRegistrations::Clear()
{
    for (auto& count : counts)
    {
        count.store(0, std::memory_order_release);
    }
}

} // namespace cppmicroservices
