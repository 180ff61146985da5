#ifndef CPPMICROSERVICES_SRC_SERVICELISTENERS_H
#define CPPMICROSERVICES_SRC_SERVICELISTENERS_H

#include "ldap/LDAPExpr.h"
#include "service/ListenerInfo.h"
#include "service/PropertySnapshot.h"
#include "util/DiagnosticLog.h"

#include "cppmicroservices/BundleEvent.h"
#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/ListenerFunctors.h"
#include "cppmicroservices/ListenerToken.h"
#include "cppmicroservices/ServiceEvent.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace cppmicroservices
{

class BundleContextPrivate;
class CoreBundleContext;

/// Service, bundle and framework listeners of one framework. Listeners are called synchronously
/// on the thread that causes the event, from a snapshot taken under the lock, never under it.
/// The hooks among the services see each event, and each service listener added and removed,
/// before the listeners do; without hooks none of that work is done.
///
/// A service listener whose filter asks for one objectclass is kept with the listeners of that
/// class, and an event is matched against the listeners of its service's classes and those of no
/// class alone. A service listener removed while an event is delivered gets no more of it.
class ServiceListeners
{
public:
    ServiceListeners(DiagnosticLog const& diag, CoreBundleContext& core);

    ListenerToken AddServiceListener(std::shared_ptr<BundleContextPrivate> const& ctx,
                                     ServiceListener const& l, std::string const& filter);
    ListenerToken AddBundleListener(std::shared_ptr<BundleContextPrivate> const& ctx,
                                    BundleListener const& l);
    ListenerToken AddFrameworkListener(std::shared_ptr<BundleContextPrivate> const& ctx,
                                       FrameworkListener const& l);
    void RemoveListener(BundleContextPrivate const* ctx, ListenerTokenId id);
    /// The deprecated removal by listener: the listener of `ctx` added last that is the same as
    /// `l` (ListenerIdentity.h) goes; when none is, nothing.
    void RemoveSameListener(BundleContextPrivate const* ctx, ServiceListener const& l);
    void RemoveSameListener(BundleContextPrivate const* ctx, BundleListener const& l);
    void RemoveSameListener(BundleContextPrivate const* ctx, FrameworkListener const& l);
    void RemoveAllListeners(BundleContextPrivate const* ctx);

    /// `previous` is the property set before a modification, for MODIFIED_ENDMATCH.
    void ServiceChanged(ServiceEvent const& evt, PropertySnapshot const& properties,
                        PropertySnapshot const* previous);
    void BundleChanged(BundleEvent const& evt);
    void SendFrameworkEvent(FrameworkEvent const& evt);

    /// Every service listener, in the order added, for a listener hook just registered.
    std::vector<ServiceListenerHook::ListenerInfo> ListenerInfos() const;

private:
    struct ServiceEntry
    {
        ListenerTokenId id;
        std::shared_ptr<BundleContextPrivate> ctx;
        ServiceListener listener;
        std::optional<ldap::LDAPExpr> filter;
        /// The objectclass the filter asks for; empty for one that asks for none.
        std::string objectClass;
        std::atomic<bool> removed{false};
        /// What the hooks see of it.
        std::shared_ptr<ServiceListenerHook::ListenerInfoData> info;
    };
    struct BundleEntry
    {
        ListenerTokenId id;
        std::shared_ptr<BundleContextPrivate> ctx;
        BundleListener listener;
    };
    struct FrameworkEntry
    {
        ListenerTokenId id;
        std::shared_ptr<BundleContextPrivate> ctx;
        FrameworkListener listener;
    };
    using ServiceEntries = std::vector<std::shared_ptr<ServiceEntry>>;

    /// Under the lock: takes a service listener out of its class's list and marks it removed;
    /// its context's list is the caller's.
    void Unlist(ListenerTokenId id);
    /// Under the lock: takes out the service listener of `ctx` added last that is the same as `l`
    /// (ListenerIdentity.h), from every list; nothing when none is.
    void EraseNewestSameServiceListener(BundleContextPrivate const* ctx, ServiceListener const& l);
    /// Under the lock: visits each list of listeners an event of a service with these
    /// properties may concern, once: those of its objectclasses and those of none; every list
    /// when the objectclass is not a list of names (a caller's own), for the filters to tell.
    template <class Visit>
    void ForEachCandidateList(PropertySnapshot const& properties, Visit const& visit) const;

    /// Sends a FRAMEWORK_ERROR event for a listener that threw, synchronously, with the
    /// exception as its throwable.
    void ReportListenerFailure(std::shared_ptr<BundleContextPrivate> const& ctx,
                               std::string const& message, std::exception_ptr e);

    /// Under the lock: the infos of every service listener, in the order added.
    std::vector<std::shared_ptr<ServiceListenerHook::ListenerInfoData>> AllInfos() const;
    /// Drops the receivers of the event listener hooks' leaving out.
    template <class Receivers>
    void ApplyEventHooks(
        ServiceEvent const& evt, PropertySnapshot const* previous,
        std::vector<std::shared_ptr<ServiceListenerHook::ListenerInfoData>> const& everyone,
        Receivers& receivers);

    DiagnosticLog const& diag;
    CoreBundleContext& core;
    mutable std::mutex mutex;
    /// By the objectclass their filters ask for ("" for none), each list in the order added.
    std::unordered_map<std::string, ServiceEntries> serviceListeners;
    std::unordered_map<ListenerTokenId, std::shared_ptr<ServiceEntry>> serviceListenersById;
    std::unordered_map<BundleContextPrivate const*, std::vector<ListenerTokenId>>
        serviceListenersByContext;
    std::vector<std::shared_ptr<BundleEntry const>> bundleListeners;
    std::vector<std::shared_ptr<FrameworkEntry const>> frameworkListeners;
};

} // namespace cppmicroservices

#endif
