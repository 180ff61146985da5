#ifndef CPPMICROSERVICES_SRC_SERVICE_LISTENERINFO_H
#define CPPMICROSERVICES_SRC_SERVICE_LISTENERINFO_H

#include "cppmicroservices/ServiceListenerHook.h"

#include <atomic>
#include <memory>
#include <string>

namespace cppmicroservices
{

class BundleContextPrivate;

/// What a ListenerInfo shows of one service listener: made with the listener, so that every
/// info of it compares equal and one added again is another.
class ServiceListenerHook::ListenerInfoData
    : public std::enable_shared_from_this<ServiceListenerHook::ListenerInfoData>
{
public:
    ListenerInfoData(std::shared_ptr<BundleContextPrivate> c, std::string f)
        : context(std::move(c)), filter(std::move(f))
    {
    }

    std::shared_ptr<BundleContextPrivate> const context;
    std::string const filter;
    std::atomic<bool> removed{false};
};

/// Makes the public infos of listeners (the name is the one ListenerInfo befriends).
class ServiceListenerEntry
{
public:
    static ServiceListenerHook::ListenerInfo Info(ServiceListenerHook::ListenerInfoData& data)
    {
        return ServiceListenerHook::ListenerInfo(&data);
    }
    static ServiceListenerHook::ListenerInfoData const*
    Data(ServiceListenerHook::ListenerInfo const& info)
    {
        return info.d.get();
    }
};

} // namespace cppmicroservices

#endif // CPPMICROSERVICES_SRC_SERVICE_LISTENERINFO_H
