/*
 * Holds the service, bundle and framework listeners and delivers events to them. A service
 * listener is kept by id, by context, and in a list per objectclass that its filter requires, so
 * an event looks only at lists that could match; these three must change together under the mutex.
 * Delivery picks or copies the receivers under the mutex and then calls hooks and listeners
 * without it, so they may add or remove listeners. A listener that throws does not stop the
 * others: its failure becomes a framework event, or a log entry for a framework listener.
 */
#include "service/ServiceListeners.h"

#include "bundle/BundleContextPrivate.h"
#include "bundle/BundleHooks.h"
#include "bundle/BundlePrivate.h"
#include "bundle/CoreBundleContext.h"
#include "service/ListenerIdentity.h"
#include "service/ServiceHooks.h"
#include "util/ExceptionText.h"

#include "cppmicroservices/Constants.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <sstream>
#include <unordered_set>

namespace cppmicroservices
{

namespace
{
// One sequence for all three kinds of listener, so an id names one listener whatever its kind, and
// a higher id of a service listener means it was added later.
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
    // Searches from the back, where the newest entries are.
    auto same = std::find_if(entries.rbegin(), entries.rend(),
                             [&](auto const& e)
                             { return e->ctx.get() == ctx && SameListener(e->listener, l); });
    if (same != entries.rend())
    {
        // A reverse iterator's base() is one place further on, so it is advanced first: with A, B,
        // C and `same` at B, next(same).base() points to B.
        entries.erase(std::next(same).base());
    }
}

/// Calls each listener whose bundle context is still valid; onFailure runs inside the catch
/// handler (so std::current_exception() is the listener's exception) and delivery goes on.
template <class Entry, class Event, class OnFailure>
void Deliver(std::vector<std::shared_ptr<Entry const>> const& receivers, Event const& evt,
             OnFailure const& onFailure)
{
    // `receivers` is the caller's own copy, so a listener may change the lists during the loop.
    // Validity is tested right before each call, because an earlier listener may have stopped the
    // bundle.
    for (auto const& r : receivers)
    {
        if (!r->ctx->IsValid())
        {
            continue;
        }
        try
        {
            r->listener(evt);
        }
        catch (...)
        {
            onFailure(*r);
        }
    }
}
} // namespace

ServiceListeners::ServiceListeners(DiagnosticLog const& d, CoreBundleContext& c) : diag(d), core(c)
{
}

ListenerToken ServiceListeners::AddServiceListener(std::shared_ptr<BundleContextPrivate> const& ctx,
                                                   ServiceListener const& l,
                                                   std::string const& filter)
{
    // Parsed outside the lock: an invalid filter throws std::invalid_argument to the caller.
    auto entry = std::make_shared<ServiceEntry>();
    // The entry is filled in before it is listed, so other threads never find it half made.
    entry->ctx = ctx;
    entry->listener = l;
    if (!filter.empty())
    {
        entry->filter = ldap::LDAPExpr::Parse(filter);
        // A filter that demands one objectclass puts the listener in the list of that class, as
        // "(objectclass=Foo)" does in the list of Foo. Other listeners keep an empty objectClass,
        // and the list under the empty string is looked at whichever classes an event names.
        if (auto const* objectClass = entry->filter->RequiredValue(Constants::OBJECTCLASS))
        {
            entry->objectClass = *objectClass;
        }
    }
    // Keeps the filter as the caller wrote it, for the hooks to read.
    entry->info = std::make_shared<ServiceListenerHook::ListenerInfoData>(ctx, filter);
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (IsReceiverListener(l))
        {
            // The same receiver and member function again: its filter is replaced.
            EraseNewestSameServiceListener(ctx.get(), l);
        }
        // Taken under the lock, so that each list is in the order of the ids.
        entry->id = nextTokenId++;
        // Fetched after the erasing above, which may drop this context's whole element and would
        // leave an earlier reference dangling.
        auto& byContext = serviceListenersByContext[ctx.get()];
        byContext.push_back(entry->id);
        try
        {
            serviceListenersById.emplace(entry->id, entry);
            serviceListeners[entry->objectClass].push_back(entry);
        }
        catch (...)
        {
            // Undoes whichever steps were done: Unlist returns at once if the id was not stored,
            // and otherwise copes with an entry missing from its class list, dropping a list that
            // was just created empty.
            Unlist(entry->id);
            byContext.pop_back();
            throw;
        }
    }
    // Called after the mutex is released: std::mutex is not recursive, so a hook that adds or
    // removes a listener would otherwise block on it.
    if (core.services.hooks.Any(HookRegistrations::ServiceListener))
    {
        ServiceHooks::ListenersAdded(core, {ServiceListenerEntry::Info(*entry->info)});
    }
    return ListenerToken(entry->id);
}

ListenerToken ServiceListeners::AddBundleListener(std::shared_ptr<BundleContextPrivate> const& ctx,
                                                  BundleListener const& l)
{
    // Taken before the lock, so two threads may list their entries out of id order. Nothing
    // depends on it: removal by id scans the whole list, and removal of the newest goes by
    // position.
    ListenerTokenId id = nextTokenId++;
    auto entry = std::make_shared<BundleEntry const>(BundleEntry{id, ctx, l});
    std::lock_guard<std::mutex> lock(mutex);
    bundleListeners.push_back(std::move(entry));
    return ListenerToken(id);
}

ListenerToken
ServiceListeners::AddFrameworkListener(std::shared_ptr<BundleContextPrivate> const& ctx,
                                       FrameworkListener const& l)
{
    ListenerTokenId id = nextTokenId++;
    auto entry = std::make_shared<FrameworkEntry const>(FrameworkEntry{id, ctx, l});
    std::lock_guard<std::mutex> lock(mutex);
    frameworkListeners.push_back(std::move(entry));
    return ListenerToken(id);
}

// The caller must hold the mutex. Takes a service listener out of the id map and its class list
// but not out of serviceListenersByContext, which each caller tidies itself, as some are walking
// that very list of ids. An unknown id is ignored.
void ServiceListeners::Unlist(ListenerTokenId id)
{
    auto found = serviceListenersById.find(id);
    if (found == serviceListenersById.end())
    {
        return;
    }
    // A copy of the shared_ptr: the entry is still needed after the map has let go of it.
    auto const entry = found->second;
    serviceListenersById.erase(found);
    // Tells a delivery already under way on another thread, or further up this one, to skip the
    // listener.
    entry->removed = true;
    auto listed = serviceListeners.find(entry->objectClass);
    if (listed == serviceListeners.end())
    {
        return;
    }
    auto& list = listed->second;
    // Ids are handed out under the lock that guards the push, so the list is sorted by id and can
    // be searched by halves: in 3, 8, 12 the id 8 is found at index 1.
    auto const at = std::lower_bound(list.begin(), list.end(), id,
                                     [](auto const& e, ListenerTokenId i) { return e->id < i; });
    if (at != list.end() && (*at)->id == id)
    {
        list.erase(at);
    }
    // Dropping empty lists keeps the map from growing with classes that nobody listens for any
    // more.
    if (list.empty())
    {
        serviceListeners.erase(listed);
    }
}

// Removes a listener by its token's id, provided that it belongs to `ctx`; an id of another
// context, or one already removed, changes nothing.
void ServiceListeners::RemoveListener(BundleContextPrivate const* ctx, ListenerTokenId id)
{
    std::shared_ptr<ServiceListenerHook::ListenerInfoData> removed;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto const service = serviceListenersById.find(id);
        // Not a service listener, so the id can only be in the other two lists. These have no
        // listener hooks to tell, hence the early return.
        if (service == serviceListenersById.end())
        {
            auto match = [&](auto const& e) { return e->id == id && e->ctx.get() == ctx; };
            EraseMatching(match, bundleListeners, frameworkListeners);
            return;
        }
        if (service->second->ctx.get() != ctx)
        {
            return;
        }
        // Held beyond Unlist, because the hooks are told about the listener after it has left the
        // maps.
        removed = service->second->info;
        Unlist(id);
        auto own = serviceListenersByContext.find(ctx);
        if (own != serviceListenersByContext.end())
        {
            auto& ids = own->second;
            ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
            if (ids.empty())
            {
                serviceListenersByContext.erase(own);
            }
        }
    }
    // Set before the hooks run, so IsRemoved is already true in their Removed call.
    // RemoveAllListeners does it the other way round.
    removed->removed = true;
    if (core.services.hooks.Any(HookRegistrations::ServiceListener))
    {
        ServiceHooks::ListenersRemoved(core, {ServiceListenerEntry::Info(*removed)});
    }
}

// The caller must hold the mutex. At most one listener goes, the newest of this context that is
// the same as `l`.
void ServiceListeners::EraseNewestSameServiceListener(BundleContextPrivate const* ctx,
                                                      ServiceListener const& l)
{
    auto own = serviceListenersByContext.find(ctx);
    if (own == serviceListenersByContext.end())
    {
        return;
    }
    auto& ids = own->second;
    // The ids of a context are in the order of adding, so the search from the back meets the
    // newest first. at() relies on each id listed here being in serviceListenersById too, and
    // would throw if the two had drifted apart.
    auto same = std::find_if(ids.rbegin(), ids.rend(),
                             [&](ListenerTokenId id)
                             { return SameListener(serviceListenersById.at(id)->listener, l); });
    if (same == ids.rend())
    {
        return;
    }
    // Comes before the erase below, which invalidates `same`; Unlist itself leaves `ids` alone.
    Unlist(*same);
    ids.erase(std::next(same).base());
    if (ids.empty())
    {
        serviceListenersByContext.erase(own);
    }
}

void ServiceListeners::RemoveSameListener(BundleContextPrivate const* ctx, ServiceListener const& l)
{
    std::lock_guard<std::mutex> lock(mutex);
    EraseNewestSameServiceListener(ctx, l);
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

// Drops whatever `ctx` has listening, of all three kinds. The infos of its service listeners are
// gathered under the lock, and the hooks get them in a single call after it.
void ServiceListeners::RemoveAllListeners(BundleContextPrivate const* ctx)
{
    std::vector<std::shared_ptr<ServiceListenerHook::ListenerInfoData>> removed;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto own = serviceListenersByContext.find(ctx);
        if (own != serviceListenersByContext.end())
        {
            removed.reserve(own->second.size());
            for (auto const id : own->second)
            {
                auto const listed = serviceListenersById.find(id);
                if (listed != serviceListenersById.end())
                {
                    // Saved before Unlist, after which the entry can no longer be found by its id.
                    removed.push_back(listed->second->info);
                }
                Unlist(id);
            }
            // Only after the loop, which walks the vector stored in this element.
            serviceListenersByContext.erase(own);
        }
        auto match = [&](auto const& e) { return e->ctx.get() == ctx; };
        EraseMatching(match, bundleListeners, frameworkListeners);
    }
    // As with the library, the hooks see the listeners of a stopping bundle as not yet removed.
    if (!removed.empty() && core.services.hooks.Any(HookRegistrations::ServiceListener))
    {
        std::vector<ServiceListenerHook::ListenerInfo> infos;
        infos.reserve(removed.size());
        for (auto const& data : removed)
        {
            infos.push_back(ServiceListenerEntry::Info(*data));
        }
        ServiceHooks::ListenersRemoved(core, infos);
    }
    // Done even when no hook is registered, since infos handed out earlier may still be asked
    // IsRemoved.
    for (auto const& data : removed)
    {
        data->removed = true;
    }
}

// The caller must hold the mutex. Sorting by id gives the order in which the listeners were added,
// whatever order the map has.
std::vector<std::shared_ptr<ServiceListenerHook::ListenerInfoData>>
ServiceListeners::AllInfos() const
{
    std::vector<std::pair<ListenerTokenId, std::shared_ptr<ServiceListenerHook::ListenerInfoData>>>
        byId;
    byId.reserve(serviceListenersById.size());
    for (auto const& [id, entry] : serviceListenersById)
    {
        byId.emplace_back(id, entry->info);
    }
    std::sort(byId.begin(), byId.end(),
              [](auto const& a, auto const& b) { return a.first < b.first; });
    std::vector<std::shared_ptr<ServiceListenerHook::ListenerInfoData>> infos;
    infos.reserve(byId.size());
    for (auto& [id, info] : byId)
    {
        infos.push_back(std::move(info));
    }
    return infos;
}

std::vector<ServiceListenerHook::ListenerInfo> ServiceListeners::ListenerInfos() const
{
    // The lock covers just the copying of the shared pointers; they keep the data alive while the
    // public infos are made.
    std::vector<std::shared_ptr<ServiceListenerHook::ListenerInfoData>> all;
    {
        std::lock_guard<std::mutex> lock(mutex);
        all = AllInfos();
    }
    std::vector<ServiceListenerHook::ListenerInfo> infos;
    infos.reserve(all.size());
    for (auto const& data : all)
    {
        infos.push_back(ServiceListenerEntry::Info(*data));
    }
    return infos;
}

// The caller must hold the mutex, and `visit` must not change the lists. A listener filed under a
// class that the event does not name cannot match, so its list is passed over without evaluating a
// filter.
template <class Visit>
void ServiceListeners::ForEachCandidateList(PropertySnapshot const& properties,
                                            Visit const& visit) const
{
    auto const visitListed = [&](std::string const& objectClass)
    {
        auto const it = serviceListeners.find(objectClass);
        if (it != serviceListeners.end())
        {
            visit(it->second);
        }
    };
    auto const* classes = properties.ObjectClass();
    if (classes == nullptr)
    {
        // A caller's own objectclass: the filters of every list decide.
        for (auto const& listed : serviceListeners)
        {
            visit(listed.second);
        }
        return;
    }
    // The list of listeners with no required objectclass, among them those without a filter.
    visitListed(std::string());
    // For the classes A, B, A this visits the lists of A and B; the second A is found before its
    // own position and skipped. Visiting it again would deliver the event twice to the same
    // listener.
    for (auto c = classes->begin(); c != classes->end(); ++c)
    {
        // A class named twice has its listeners visited once.
        if (std::find(classes->begin(), c, *c) == c)
        {
            visitListed(*c);
        }
    }
}

// Works in two phases: under the lock it picks the receivers and the type of event each one gets,
// then without it the hooks narrow the choice and the listeners are called. `previous` holds the
// properties before a modification and is null when there are none to compare. A listener whose
// filter matched those but not the new ones gets SERVICE_MODIFIED_ENDMATCH.
void ServiceListeners::ServiceChanged(ServiceEvent const& evt, PropertySnapshot const& properties,
                                      PropertySnapshot const* previous)
{
    // The shared pointers keep an entry alive even if it is removed while the event is being
    // delivered.
    std::vector<std::pair<std::shared_ptr<ServiceEntry>, ServiceEvent::Type>> receivers;
    // Read once for the whole event. Were it read again after the lock, a hook registered in
    // between would find `everyone` empty, and ApplyEventHooks would drop all receivers.
    bool const hooked = core.services.hooks.Any(HookRegistrations::ServiceEventListener);
    std::vector<std::shared_ptr<ServiceListenerHook::ListenerInfoData>> everyone;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (hooked)
        {
            // The hooks see every service listener, as with the library, not only those whose
            // filters match.
            everyone = AllInfos();
        }
        // A first pass that just adds up sizes: it allows leaving early without evaluating a
        // filter, and gives an upper bound to reserve, so `receivers` grows without reallocating.
        std::size_t candidates = 0;
        ForEachCandidateList(properties,
                             [&](ServiceEntries const& list) { candidates += list.size(); });
        // With hooks there is no early return, as they are shown the event even when no listener
        // could get it.
        if (candidates == 0 && !hooked)
        {
            return;
        }
        receivers.reserve(candidates);
        // Counts the lists that yielded a receiver. One list alone is already in id order, so the
        // sort is needed from two on: lists with the ids 2, 9 and 5 yield 2, 9, 5, which has to
        // become 2, 5, 9.
        std::size_t contributing = 0;
        ForEachCandidateList(properties,
                             [&](ServiceEntries const& list)
                             {
                                 std::size_t const before = receivers.size();
                                 for (auto const& e : list)
                                 {
                                     // No filter means the listener gets everything. The old
                                     // properties are tried only when the new ones fail, so a
                                     // listener gets either the event or the end of its match, not
                                     // both.
                                     if (!e->filter || e->filter->Evaluate(properties))
                                     {
                                         receivers.emplace_back(e, evt.GetType());
                                     }
                                     else if (previous != nullptr && e->filter->Evaluate(*previous))
                                     {
                                         receivers.emplace_back(
                                             e, ServiceEvent::SERVICE_MODIFIED_ENDMATCH);
                                     }
                                 }
                                 contributing += receivers.size() > before ? 1 : 0;
                             });
        if (contributing > 1)
        {
            // Back in the order the listeners were added.
            std::sort(receivers.begin(), receivers.end(),
                      [](auto const& a, auto const& b) { return a.first->id < b.first->id; });
        }
    }
    // Outside the lock, since hooks are foreign code that may call back into this class.
    if (hooked)
    {
        ApplyEventHooks(evt, previous, everyone, receivers);
    }
    // Made when the first listener needs it, then shared by the others; many events have no match
    // that ends.
    ServiceEvent endMatch;
    for (auto const& r : receivers)
    {
        // Removed meanwhile, by an earlier listener or another thread: it gets no more of this.
        if (r.first->removed || !r.first->ctx->IsValid())
        {
            continue;
        }
        try
        {
            // Tells the two kinds of receiver apart: those that match now get the event itself,
            // the others the end of their match.
            if (r.second == evt.GetType())
            {
                r.first->listener(evt);
            }
            else
            {
                if (!endMatch)
                {
                    endMatch = ServiceEvent(ServiceEvent::SERVICE_MODIFIED_ENDMATCH,
                                            evt.GetServiceReference());
                }
                r.first->listener(endMatch);
            }
        }
        catch (...)
        {
            // Must run inside the handler, as std::current_exception() is null outside it. The
            // loop then goes on with the next listener.
            ReportListenerFailure(r.first->ctx,
                                  "A service listener threw: " +
                                      ExceptionText(std::current_exception()),
                                  std::current_exception());
        }
    }
}

// Takes out the receivers that the hooks withheld. Called without the mutex, as it runs the hooks;
// `everyone` is what they are shown, and `receivers` is cut down in place.
template <class Receivers>
void ServiceListeners::ApplyEventHooks(
    ServiceEvent const& evt, PropertySnapshot const* previous,
    std::vector<std::shared_ptr<ServiceListenerHook::ListenerInfoData>> const& everyone,
    Receivers& receivers)
{
    // A modification is shown to the hooks twice, as the library does: as the end of a match,
    // then as itself.
    std::unordered_set<ServiceListenerHook::ListenerInfoData const*> endMatchKept;
    // Without previous properties no receiver was marked for the end of a match, so the set may
    // stay empty.
    if (previous != nullptr)
    {
        endMatchKept = ServiceHooks::FilterServiceEventReceivers(
            core, ServiceEvent(ServiceEvent::SERVICE_MODIFIED_ENDMATCH, evt.GetServiceReference()),
            everyone);
    }
    auto const kept = ServiceHooks::FilterServiceEventReceivers(core, evt, everyone);
    // A receiver is checked against the round for the type it is due: a hook that hides the end of
    // a match from a listener does not hide the modification from others. Infos are compared by
    // address, which works because each listener has one for its whole life.
    receivers.erase(std::remove_if(receivers.begin(), receivers.end(),
                                   [&](auto const& r)
                                   {
                                       auto const& keptOfType =
                                           r.second == evt.GetType() ? kept : endMatchKept;
                                       return keptOfType.count(r.first->info.get()) == 0;
                                   }),
                    receivers.end());
}

// Delivers a bundle event to a copy of the list, so listeners added meanwhile do not get it. One
// removed meanwhile may still get it, as Deliver asks only whether the context is valid.
void ServiceListeners::BundleChanged(BundleEvent const& evt)
{
    std::vector<std::shared_ptr<BundleEntry const>> receivers;
    {
        std::lock_guard<std::mutex> lock(mutex);
        receivers = bundleListeners;
    }
    if (core.services.hooks.Any(HookRegistrations::BundleEvent))
    {
        // Each context once, in the order of its first listener; the hooks see them even when
        // there are none.
        std::vector<BundleContextPrivate*> contexts;
        for (auto const& r : receivers)
        {
            // The raw pointers stay good because `receivers` holds shared ownership of each
            // context.
            if (r->ctx->IsValid() &&
                std::find(contexts.begin(), contexts.end(), r->ctx.get()) == contexts.end())
            {
                contexts.push_back(r->ctx.get());
            }
        }
        auto const kept = BundleHooks::FilterBundleEventReceivers(core, evt, contexts);
        // The hooks decide by context, so all listeners of a context stay or go together.
        receivers.erase(std::remove_if(receivers.begin(), receivers.end(),
                                       [&](auto const& r) {
                                           return std::find(kept.begin(), kept.end(),
                                                            r->ctx.get()) == kept.end();
                                       }),
                        receivers.end());
    }
    Deliver(receivers, evt,
            [this](BundleEntry const& r) {
                ReportListenerFailure(r.ctx, "Bundle listener threw an exception",
                                      std::current_exception());
            });
}

// Logs errors and warnings before delivering them, so they reach the log even when there is no
// framework listener. Must be called without the mutex, which it takes itself.
void ServiceListeners::SendFrameworkEvent(FrameworkEvent const& evt)
{
    std::vector<std::shared_ptr<FrameworkEntry const>> receivers;
    {
        std::lock_guard<std::mutex> lock(mutex);
        receivers = frameworkListeners;
    }
    // Enabled() is asked first, to spare the formatting when nothing is logged.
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

// Turns a listener's exception into a FRAMEWORK_ERROR from the listener's bundle. The caller must
// not hold the mutex, since SendFrameworkEvent locks it.
void ServiceListeners::ReportListenerFailure(std::shared_ptr<BundleContextPrivate> const& ctx,
                                             std::string const& message, std::exception_ptr e)
{
    Bundle b;
    // The context does not keep its bundle alive; if that is gone, the event goes out with a
    // default Bundle.
    if (auto bp = ctx->bundle.lock())
    {
        b = BundlePrivate::MakeBundle(bp);
    }
    SendFrameworkEvent(FrameworkEvent(FrameworkEvent::FRAMEWORK_ERROR, b, message, e));
}

} // namespace cppmicroservices
