#ifndef CPPMICROSERVICES_SRC_SERVICELISTENERS_H
#define CPPMICROSERVICES_SRC_SERVICELISTENERS_H

#include "cppmicroservices/AnyMap.h"
#include "cppmicroservices/BundleEvent.h"
#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/LDAPFilter.h"
#include "cppmicroservices/ListenerFunctors.h"
#include "cppmicroservices/ListenerToken.h"
#include "cppmicroservices/ServiceEvent.h"
#include "util/DiagnosticLog.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace cppmicroservices
{

class BundleContextPrivate;

/// Service, bundle and framework listeners of one framework. Listeners are called synchronously
/// on the thread that causes the event, from a snapshot taken under the lock, never under it.
class ServiceListeners
{
public:
    explicit ServiceListeners(DiagnosticLog const& diag);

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
    void Clear();

    /// `previous` is the property set before a modification, for MODIFIED_ENDMATCH.
    void ServiceChanged(ServiceEvent const& evt, AnyMap const& properties, AnyMap const* previous);
    void BundleChanged(BundleEvent const& evt);
    void SendFrameworkEvent(FrameworkEvent const& evt);

private:
    struct ServiceEntry
    {
        ListenerTokenId id;
        std::shared_ptr<BundleContextPrivate> ctx;
        ServiceListener listener;
        LDAPFilter filter;
        bool hasFilter;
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

    /// Sends a FRAMEWORK_ERROR event for a listener that threw, synchronously, with the
    /// exception as its throwable.
    void ReportListenerFailure(std::shared_ptr<BundleContextPrivate> const& ctx,
                               std::string const& message, std::exception_ptr e);

    DiagnosticLog const& diag;
    std::mutex mutex;
    std::vector<ServiceEntry> serviceListeners;
    std::vector<BundleEntry> bundleListeners;
    std::vector<FrameworkEntry> frameworkListeners;
};

} // namespace cppmicroservices

#endif
