/*
 * Keeps separate lists of service, bundle and framework listeners and delivers events to them. One
 * mutex guards the lists; each delivery copies its receivers under the lock and calls them after
 * releasing it, so a listener may add or remove listeners without deadlocking. The price is that a
 * listener removed after the copy was taken can still be called if its context is valid.
 * Exceptions from service and bundle listeners become framework error events.
 */
#include "ServiceListeners.h"

#include "BundleContextPrivate.h"
#include "BundlePrivate.h"
#include "ExceptionText.h"

#include <algorithm>
#include <atomic>

namespace cppmicroservices
{

namespace
{
// One counter serves all three lists, so an id picks out a single listener and RemoveListener can
// search each list without knowing the kind.
std::atomic<ListenerTokenId> nextTokenId{1};

/// Drops the entries that match from each of the listener lists.
template <class Match, class... Lists>
void EraseMatching(Match const& match, Lists&... lists)
{
    (lists.erase(std::remove_if(lists.begin(), lists.end(), match), lists.end()), ...);
}

/// Calls each listener whose bundle context is still valid; onFailure runs inside the catch
/// handler (so std::current_exception() is the listener's exception) and delivery goes on.
template <class Entry, class Event, class OnFailure>
void Deliver(std::vector<Entry> const& receivers, Event const& evt, OnFailure const& onFailure)
{
    for (auto const& r : receivers)
    {
        // Tested just before each call, because an earlier listener in this loop may have
        // invalidated the context.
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

ServiceListeners::ServiceListeners(std::ostream* l) : logger(l) {}

ListenerToken ServiceListeners::AddServiceListener(std::shared_ptr<BundleContextPrivate> const& ctx,
                                                   ServiceListener const& l,
                                                   std::string const& filter)
{
    // Parse outside the lock: an invalid filter throws std::invalid_argument to the caller.
    LDAPFilter parsed = filter.empty() ? LDAPFilter() : LDAPFilter(filter);
    ListenerTokenId id = nextTokenId++;
    std::lock_guard<std::mutex> lock(mutex);
    // hasFilter is stored because an empty LDAPFilter matches nothing, while a listener added
    // without a filter must receive the events of every service.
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
    // Both the id and the context must agree, so a token used with another context removes
    // nothing. An unknown id is ignored silently.
    auto match = [&](auto const& e) { return e.id == id && e.ctx.get() == ctx; };
    EraseMatching(match, serviceListeners, bundleListeners, frameworkListeners);
}

void ServiceListeners::RemoveAllListeners(BundleContextPrivate const* ctx)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto match = [&](auto const& e) { return e.ctx.get() == ctx; };
    EraseMatching(match, serviceListeners, bundleListeners, frameworkListeners);
}

// A delivery already under way works on its own copy of the entries and is not cut short by this.
void ServiceListeners::Clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    serviceListeners.clear();
    bundleListeners.clear();
    frameworkListeners.clear();
}

// Chooses receivers by the current properties and, if previous is given, by the old ones too. For
// a filter (a=1), a change from a=1 to a=2 fails the first test and passes the second, so that
// listener gets SERVICE_MODIFIED_ENDMATCH instead of the event's own type. With previous null, a
// listener whose filter does not match gets nothing.
void ServiceListeners::ServiceChanged(ServiceEvent const& evt, AnyMap const& properties,
                                      AnyMap const* previous)
{
    std::vector<std::pair<ServiceEntry, ServiceEvent::Type>> receivers;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto const& e : serviceListeners)
        {
            // An entry without a filter matches at once, so the test against previous is reached
            // only by entries that have one.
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
                // Built when the first receiver needs it and then reused for the others.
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
            // The mutex must not be held here: reporting sends a framework event, which locks it
            // again to copy the framework listeners.
            ReportListenerFailure(r.first.ctx, "service listener", std::current_exception());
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
            [this](BundleEntry const& r)
            { ReportListenerFailure(r.ctx, "bundle listener", std::current_exception()); });
}

void ServiceListeners::SendFrameworkEvent(FrameworkEvent const& evt)
{
    std::vector<FrameworkEntry> receivers;
    {
        std::lock_guard<std::mutex> lock(mutex);
        receivers = frameworkListeners;
    }
    // Start and stop notices stay out of the log. Other types are written before delivery, so they
    // are recorded even when no framework listener is registered.
    if (logger != nullptr && evt.GetType() != FrameworkEvent::FRAMEWORK_STARTED &&
        evt.GetType() != FrameworkEvent::FRAMEWORK_STOPPED)
    {
        *logger << evt << std::endl;
    }
    Deliver(receivers, evt,
            [this](FrameworkEntry const&)
            {
                // A failing framework listener is only logged: reporting it as an event could
                // loop.
                if (logger != nullptr)
                {
                    *logger << "framework listener failed: "
                            << ExceptionText(std::current_exception()) << std::endl;
                }
            });
}

void ServiceListeners::ReportListenerFailure(std::shared_ptr<BundleContextPrivate> const& ctx,
                                             std::string const& what, std::exception_ptr e)
{
    Bundle b;
    // The context does not keep its bundle alive. If the bundle is gone, the error is still sent,
    // with a default-constructed Bundle as its source.
    if (auto bp = ctx->bundle.lock())
    {
        b = BundlePrivate::MakeBundle(bp);
    }
    SendFrameworkEvent(FrameworkEvent(FrameworkEvent::FRAMEWORK_ERROR, b,
                                      "A " + what + " threw: " + ExceptionText(e), e));
}

} // namespace cppmicroservices
