/*
 * Defines the callback types for service, bundle and framework events, adapters that turn a member
 * function into such a callback, and a std::hash for ServiceListener alone.
 */
#ifndef CPPMICROSERVICES_LISTENERFUNCTORS_H
#define CPPMICROSERVICES_LISTENERFUNCTORS_H

#include "cppmicroservices/FrameworkExport.h"
#include "cppmicroservices/GlobalConfig.h"

#include <cstring>
#include <functional>

namespace cppmicroservices
{

class ServiceEvent;
class BundleEvent;
class FrameworkEvent;

using ServiceListener = std::function<void(ServiceEvent const&)>;
using BundleListener = std::function<void(BundleEvent const&)>;
using FrameworkListener = std::function<void(FrameworkEvent const&)>;

/// A member function of `receiver` as a listener; a lambda says the same more plainly.
template <class R>
US_DEPRECATED ServiceListener ServiceListenerMemberFunctor(R* receiver,
                                                           void (R::*callback)(ServiceEvent const&))
{
    // The receiver is captured as a raw pointer and not kept alive, so it must outlive every copy
    // of the listener that can still be called.
    return [receiver, callback](ServiceEvent const& event) { (receiver->*callback)(event); };
}

template <class R>
US_DEPRECATED BundleListener BundleListenerMemberFunctor(R* receiver,
                                                         void (R::*callback)(BundleEvent const&))
{
    return [receiver, callback](BundleEvent const& event) { (receiver->*callback)(event); };
}

template <class R>
US_DEPRECATED FrameworkListener
BindFrameworkListenerToFunctor(R* receiver, void (R::*callback)(FrameworkEvent const&))
{
    return [receiver, callback](FrameworkEvent const& event) { (receiver->*callback)(event); };
}

} // namespace cppmicroservices

// A listener that wraps a plain function hashes as that function; any other hashes as 0.
US_HASH_FUNCTION_BEGIN(cppmicroservices::ServiceListener)
using Function = void (*)(cppmicroservices::ServiceEvent const&);
// Null for an empty listener and for a lambda, even one without captures, since the stored type
// must be exactly Function.
Function const* target = arg.target<Function>();
void* address = nullptr;
if (target != nullptr)
{
    // The bytes are copied because static_cast cannot turn a function pointer into a void*.
    std::memcpy(&address, target, sizeof(address));
}
// Equal hashes do not mean equal listeners: all lambdas collide here.
return std::hash<void*>()(address);
US_HASH_FUNCTION_END

#endif
