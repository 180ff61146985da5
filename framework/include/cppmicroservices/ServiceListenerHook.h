#ifndef CPPMICROSERVICES_SERVICELISTENERHOOK_H
#define CPPMICROSERVICES_SERVICELISTENERHOOK_H

#include "cppmicroservices/ServiceInterface.h"
#include "cppmicroservices/ShrinkableVector.h"

#include <functional>
#include <string>

namespace cppmicroservices
{

class BundleContext;
class ServiceListenerEntry;

/// A service told of the service listeners that are added and removed: at its registration of
/// every listener there is, then of each one as it comes and goes. Called on the thread that adds
/// or removes the listener, so it must be thread-safe.
struct US_Framework_EXPORT ServiceListenerHook
{
    class ListenerInfoData;

    /// One service listener, for one addition and removal: equal infos are the same listener
    /// added once. A default-constructed one is null.
    struct US_Framework_EXPORT ListenerInfo
    {
        ListenerInfo();
        ListenerInfo(ListenerInfo const& other);
        ~ListenerInfo();
        ListenerInfo& operator=(ListenerInfo const& other);

        bool IsNull() const;
        /// The context of the bundle that added the listener.
        BundleContext GetBundleContext() const;
        /// The filter the listener was added with; empty for none.
        std::string GetFilter() const;
        /// True once the listener was removed by its bundle.
        bool IsRemoved() const;
        bool operator==(ListenerInfo const& other) const;

    private:
        friend class ServiceListenerEntry;
        friend struct ::std::hash<ServiceListenerHook::ListenerInfo>;

        ListenerInfo(ListenerInfoData* data);

        std::shared_ptr<ListenerInfoData> d;
    };

    virtual ~ServiceListenerHook();

    /// Listeners added, or there already when this hook was registered.
    virtual void Added(std::vector<ListenerInfo> const& listeners) = 0;
    /// Listeners removed, by their bundle or by its stop.
    virtual void Removed(std::vector<ListenerInfo> const& listeners) = 0;
};

} // namespace cppmicroservices

US_HASH_FUNCTION_BEGIN(cppmicroservices::ServiceListenerHook::ListenerInfo)
return hash<cppmicroservices::ServiceListenerHook::ListenerInfoData const*>()(arg.d.get());
US_HASH_FUNCTION_END

#endif // CPPMICROSERVICES_SERVICELISTENERHOOK_H
