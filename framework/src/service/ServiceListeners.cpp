#include "service/ServiceListeners.h"

#include "bundle/BundleContextPrivate.h"
#include "bundle/BundlePrivate.h"
#include "service/ListenerIdentity.h"
#include "util/ExceptionText.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <sstream>

namespace cppmicroservices
{

namespace
{
std::atomic<ListenerTokenId> nextTokenId{1};

/// Drops the entries that match from each of the listener lists.
template <class Match, class... Lists>
void EraseMatching(Match const& match, Lists&... lists)
{
    (lists.erase(std::remove_if(lists.begin(), lists.end(), match), lists.end()), ...);
}

/// Under the lock: erases the entry of `ctx` added last whose listener is the same as `l`.
template <class Entries, class Listener>
void EraseNewestSame(Entries& entries, BundleContextPrivate const* ctx, Listener const& l)
{
    auto same = std::find_if(entries.rbegin(), entries.rend(),
                             [&](auto const& e)
                             { return e.ctx.get() == ctx && SameListener(e.listener, l); });
    if (same != entries.rend())
    {
        entries.erase(std::next(same).base());
    }
}

/// Calls each listener whose bundle context is still valid; onFailure runs inside the catch
/// handler (so std::current_exception() is the listener's exception) and delivery goes on.
template <class Entry, class Event, class OnFailure>
void Deliver(std::vector<Entry> const& receivers, Event const& evt, OnFailure const& onFailure)
{
    for (auto const& r : receivers)
    {
        if (!r.ctx->IsValid())
        {
            continue;
        }
        try
        {
            r.listener(evt);
        }
        catch (...)
        {
            onFailure(r);
        }
    }
}
} // namespace

ServiceListeners::ServiceListeners(DiagnosticLog const& d) : diag(d) {}

ListenerToken ServiceListeners::AddServiceListener(std::shared_ptr<BundleContextPrivate> const& ctx,
                                                   ServiceListener const& l,
                                                   std::string const& filter)
{
    // Parse outside the lock: an invalid filter throws std::invalid_argument to the caller.
    LDAPFilter parsed = filter.empty() ? LDAPFilter() : LDAPFilter(filter);
    ListenerTokenId id = nextTokenId++;
    std::lock_guard<std::mutex> lock(mutex);
    if (IsReceiverListener(l))
    {
        // The same receiver and member function again: its filter is replaced.
        EraseNewestSame(serviceListeners, ctx.get(), l);
    }
    serviceListeners.push_back(ServiceEntry{id, ctx, l, parsed, !filter.empty()});
    return ListenerToken(id);
}

ListenerToken ServiceListeners::AddBundleListener(std::shared_ptr<BundleContextPrivate> const& ctx,
                                                  BundleListener const& l)
{
    ListenerTokenId id = nextTokenId++;
    std::lock_guard<std::mutex> lock(mutex);
    bundleListeners.push_back(BundleEntry{id, ctx, l});
    return ListenerToken(id);
}

ListenerToken
ServiceListeners::AddFrameworkListener(std::shared_ptr<BundleContextPrivate> const& ctx,
                                       FrameworkListener const& l)
{
    ListenerTokenId id = nextTokenId++;
    std::lock_guard<std::mutex> lock(mutex);
    frameworkListeners.push_back(FrameworkEntry{id, ctx, l});
    return ListenerToken(id);
}

void ServiceListeners::RemoveListener(BundleContextPrivate const* ctx, ListenerTokenId id)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto match = [&](auto const& e) { return e.id == id && e.ctx.get() == ctx; };
    EraseMatching(match, serviceListeners, bundleListeners, frameworkListeners);
}

void ServiceListeners::RemoveSameListener(BundleContextPrivate const* ctx, ServiceListener const& l)
{
    std::lock_guard<std::mutex> lock(mutex);
    EraseNewestSame(serviceListeners, ctx, l);
}

void ServiceListeners::RemoveSameListener(BundleContextPrivate const* ctx, BundleListener const& l)
{
    std::lock_guard<std::mutex> lock(mutex);
    EraseNewestSame(bundleListeners, ctx, l);
}

void ServiceListeners::RemoveSameListener(BundleContextPrivate const* ctx,
                                          FrameworkListener const& l)
{
    std::lock_guard<std::mutex> lock(mutex);
    EraseNewestSame(frameworkListeners, ctx, l);
}

void ServiceListeners::RemoveAllListeners(BundleContextPrivate const* ctx)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto match = [&](auto const& e) { return e.ctx.get() == ctx; };
    EraseMatching(match, serviceListeners, bundleListeners, frameworkListeners);
}

void ServiceListeners::Clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    serviceListeners.clear();
    bundleListeners.clear();
    frameworkListeners.clear();
}

void ServiceListeners::ServiceChanged(ServiceEvent const& evt, AnyMap const& properties,
                                      AnyMap const* previous)
{
    std::vector<std::pair<ServiceEntry, ServiceEvent::Type>> receivers;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto const& e : serviceListeners)
        {
            bool matches = !e.hasFilter || e.filter.Match(properties);
            if (matches)
            {
                receivers.emplace_back(e, evt.GetType());
            }
            else if (previous != nullptr && e.filter.Match(*previous))
            {
                receivers.emplace_back(e, ServiceEvent::SERVICE_MODIFIED_ENDMATCH);
            }
        }
    }
    ServiceEvent endMatch;
    for (auto const& r : receivers)
    {
        if (!r.first.ctx->IsValid())
        {
            continue;
        }
        try
        {
            if (r.second == evt.GetType())
            {
                r.first.listener(evt);
            }
            else
            {
                if (!endMatch)
                {
                    endMatch = ServiceEvent(ServiceEvent::SERVICE_MODIFIED_ENDMATCH,
                                            evt.GetServiceReference());
                }
                r.first.listener(endMatch);
            }
        }
        catch (...)
        {
            ReportListenerFailure(
                r.first.ctx, "A service listener threw: " + ExceptionText(std::current_exception()),
                std::current_exception());
        }
    }
}

void ServiceListeners::BundleChanged(BundleEvent const& evt)
{
    std::vector<BundleEntry> receivers;
    {
        std::lock_guard<std::mutex> lock(mutex);
        receivers = bundleListeners;
    }
    Deliver(receivers, evt,
            [this](BundleEntry const& r) {
                ReportListenerFailure(r.ctx, "Bundle listener threw an exception",
                                      std::current_exception());
            });
}

void ServiceListeners::SendFrameworkEvent(FrameworkEvent const& evt)
{
    std::vector<FrameworkEntry> receivers;
    {
        std::lock_guard<std::mutex> lock(mutex);
        receivers = frameworkListeners;
    }
    if (diag.Enabled() && (evt.GetType() == FrameworkEvent::FRAMEWORK_ERROR ||
                           evt.GetType() == FrameworkEvent::FRAMEWORK_WARNING))
    {
        std::ostringstream text;
        text << evt;
        CPPMICROSERVICES_DIAG(diag, text.str());
    }
    Deliver(receivers, evt,
            [this](FrameworkEntry const&)
            {
                // A failing framework listener is only logged: reporting it as an event could
                // loop.
                CPPMICROSERVICES_DIAG(diag, "A framework listener threw: " +
                                                ExceptionText(std::current_exception()));
            });
}

void ServiceListeners::ReportListenerFailure(std::shared_ptr<BundleContextPrivate> const& ctx,
                                             std::string const& message, std::exception_ptr e)
{
    Bundle b;
    if (auto bp = ctx->bundle.lock())
    {
        b = BundlePrivate::MakeBundle(bp);
    }
    SendFrameworkEvent(FrameworkEvent(FrameworkEvent::FRAMEWORK_ERROR, b, message, e));
}

} // namespace cppmicroservices
