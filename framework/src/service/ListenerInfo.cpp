/*
 * Implements the handle through which listener hooks look at a service listener. A ListenerInfo
 * shares ownership of one ListenerInfoData, and a null one answers with empty defaults.
 */
#include "service/ListenerInfo.h"

#include "bundle/BundleContextPrivate.h"

#include "cppmicroservices/BundleContext.h"

namespace cppmicroservices
{

ServiceListenerHook::ListenerInfo::ListenerInfo() = default;
ServiceListenerHook::ListenerInfo::ListenerInfo(ListenerInfo const& other) = default;
ServiceListenerHook::ListenerInfo::~ListenerInfo() = default;
ServiceListenerHook::ListenerInfo&
ServiceListenerHook::ListenerInfo::operator=(ListenerInfo const& other) = default;

// A non-null `data` must already be owned by a shared_ptr, or shared_from_this throws
// std::bad_weak_ptr.
ServiceListenerHook::ListenerInfo::ListenerInfo(ListenerInfoData* data)
    : d(data == nullptr ? nullptr : data->shared_from_this())
{
}

bool ServiceListenerHook::ListenerInfo::IsNull() const
{
    return !d;
}

BundleContext ServiceListenerHook::ListenerInfo::GetBundleContext() const
{
    return d ? detail::MakeBundleContext(d->context.get()) : BundleContext();
}

std::string ServiceListenerHook::ListenerInfo::GetFilter() const
{
    return d ? d->filter : std::string();
}

bool ServiceListenerHook::ListenerInfo::IsRemoved() const
{
    return d && d->removed.load();
}

bool ServiceListenerHook::ListenerInfo::operator==(ListenerInfo const& other) const
{
    // Compares identity, not content: two listeners with equal context and filter differ, while
    // two null infos are equal.
    return d == other.d;
}

ServiceListenerHook::~ServiceListenerHook() = default;

} // namespace cppmicroservices
