/*
 * Implements the ServiceTracker templates on top of the generic bookkeeping in TrackedItems.
 * ServiceTrackerData holds what to track and hands its opening the means to create a
 * TrackedServices, register the listener and list the services already there. From then on service
 * events reach TrackedServices::Receive, which turns them into Track or Untrack calls, and those
 * call the customizer without the lock held. The public methods take the current TrackedServices
 * as a shared_ptr and read from it, so a concurrent Close cannot destroy it under them; without an
 * open tracker they return an empty result, nullptr or -1, or throw.
 */
#ifndef CPPMICROSERVICES_DETAIL_SERVICETRACKERIMPL_H
#define CPPMICROSERVICES_DETAIL_SERVICETRACKERIMPL_H

#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/Constants.h"
#include "cppmicroservices/LDAPFilter.h"
#include "cppmicroservices/ServiceEvent.h"
#include "cppmicroservices/ServiceException.h"
#include "cppmicroservices/ServiceTracker.h"
#include "cppmicroservices/detail/TrackedItems.h"
#include "cppmicroservices/detail/TrackerOpening.h"

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace cppmicroservices
{
namespace detail
{

/// The services one opening of a ServiceTracker tracks, fed by its service listener.
template <class S, class T>
class TrackedServices final
    : public TrackedItems<
          ServiceReference<S>,
          std::shared_ptr<typename ServiceTrackerCustomizer<S, T>::TrackedParamType>, ServiceEvent>
{
    using Object = std::shared_ptr<typename ServiceTrackerCustomizer<S, T>::TrackedParamType>;
    using Base = TrackedItems<ServiceReference<S>, Object, ServiceEvent>;

public:
    /// A service listener registered with a filter tracks every service it hears of; without
    /// one (an empty LDAPFilter), a service is tracked while `filter` matches it.
    TrackedServices(ServiceTrackerCustomizer<S, T>* c, bool listenerFiltered, LDAPFilter f)
        : customizer(c), filtered(listenerFiltered), filter(std::move(f))
    {
    }

    void Receive(ServiceEvent const& event)
    {
        // Registers this thread as running a callback until Receive returns, which is what
        // WaitForOtherCallbacks waits on; it must therefore stay alive across the customizer calls
        // below.
        typename Base::Callback callback(*this);
        if (!callback)
        {
            return;
        }
        ServiceReference<S> reference = event.GetServiceReference<S>();
        if (!reference)
        {
            return;
        }
        switch (event.GetType())
        {
        case ServiceEvent::SERVICE_REGISTERED:
        case ServiceEvent::SERVICE_MODIFIED:
            // With a filtered listener the framework has matched the service already. Otherwise a
            // changed property can make the filter fail, so the same event type may also end
            // tracking.
            if (filtered || filter.Match(reference))
            {
                this->Track(reference, event);
            }
            else
            {
                this->Untrack(reference, event);
            }
            break;
        case ServiceEvent::SERVICE_MODIFIED_ENDMATCH:
        case ServiceEvent::SERVICE_UNREGISTERING:
            // Untrack ignores an item that it does not hold, so this needs no check whether the
            // service was ever tracked.
            this->Untrack(reference, event);
            break;
        }
    }

    /// The tracked service of the highest ranking, then the lowest id, with its object; an
    /// invalid reference and nullptr when none is tracked. Found once per change.
    std::pair<ServiceReference<S>, Object> Best() const
    {
        // The search and the update of the cache share one lock, so no change of the map can slip
        // in between them.
        return this->WithTracked(
            [this](typename Base::Map const& tracked) -> std::pair<ServiceReference<S>, Object>
            {
                if (!bestKnown)
                {
                    // Cleared first, so that an empty map leaves an invalid reference, which the
                    // lookup below does not find.
                    bestReference = nullptr;
                    auto best = tracked.end();
                    for (auto it = tracked.begin(); it != tracked.end(); ++it)
                    {
                        // A linear search for the greatest reference, as the map is unordered.
                        // With rankings 0 and 5 the second replaces the first; with ranking 5
                        // twice and ids 3 and 7, id 3 stays.
                        if (best == tracked.end() || best->first < it->first)
                        {
                            best = it;
                        }
                    }
                    if (best != tracked.end())
                    {
                        bestReference = best->first;
                    }
                    bestKnown = true;
                }
                // Only the reference is cached, not the object: a cached object would keep a
                // service alive after it was untracked, until the next call.
                auto it = tracked.find(bestReference);
                if (it == tracked.end())
                {
                    return {ServiceReference<S>(), nullptr};
                }
                return {it->first, it->second};
            });
    }

    // Copies the shared pointers under the lock, so the caller can use the objects afterwards even
    // if their services are untracked meanwhile. The order is that of the unordered map.
    std::vector<Object> Objects() const
    {
        return this->WithTracked(
            [](typename Base::Map const& tracked)
            {
                std::vector<Object> objects;
                objects.reserve(tracked.size());
                for (auto const& entry : tracked)
                {
                    objects.push_back(entry.second);
                }
                return objects;
            });
    }

private:
    std::optional<Object> CustomizerAdding(ServiceReference<S> const& item,
                                           ServiceEvent const&) override
    {
        // A null object means that the customizer declines the service: it is not tracked and gets
        // no RemovedService call. As it is not in the map, a later matching event asks the
        // customizer again.
        Object object = customizer->AddingService(item);
        if (!object)
        {
            return std::nullopt;
        }
        return object;
    }

    void CustomizerModified(ServiceReference<S> const& item, ServiceEvent const&,
                            Object const& object) override
    {
        customizer->ModifiedService(item, object);
    }

    void CustomizerRemoved(ServiceReference<S> const& item, ServiceEvent const&,
                           Object const& object) override
    {
        customizer->RemovedService(item, object);
    }

    // Runs with the non-recursive mutex held, so it must not call anything that locks it again. A
    // modified service counts as a change too, so a new ranking also leads to a new search.
    void Changed() override { bestKnown = false; }

    // Not owned: it has to outlive every callback.
    ServiceTrackerCustomizer<S, T>* const customizer;
    bool const filtered;
    LDAPFilter const filter;
    // Guarded by the lock of the tracked items (Best and Changed run under it).
    mutable bool bestKnown = false;
    mutable ServiceReference<S> bestReference;
};

/// "(<key>=<value>)" as a filter; an unparsable one throws std::invalid_argument.
inline LDAPFilter TrackerFilter(std::string const& key, std::string const& value)
{
    // Keeps the exception type, so callers need to handle only std::invalid_argument, and puts a
    // prefix before the parser's message.
    try
    {
        return LDAPFilter("(" + key + "=" + value + ")");
    }
    catch (std::invalid_argument const& e)
    {
        throw std::invalid_argument(std::string("unexpected std::invalid_argument exception: ") +
                                    e.what());
    }
}

/// A ServiceTracker's criterion, customizer and openings.
template <class S, class T>
class ServiceTrackerData
{
public:
    using Tracked = TrackedServices<S, T>;

    // The two filters state the same criterion: listenFilter is the text given to the framework
    // with the listener, f the parsed form for matching here. The factories below set trackClass
    // or trackReference afterwards, which has to happen before Open because InitialReferences
    // chooses by them.
    ServiceTrackerData(BundleContext c, ServiceTrackerCustomizer<S, T>* cust,
                       std::string listenFilter, LDAPFilter f)
        : context(std::move(c)), customizer(cust), listenerFilter(std::move(listenFilter)),
          filter(std::move(f))
    {
    }

    static std::unique_ptr<ServiceTrackerData>
    ForReference(BundleContext const& context, ServiceReference<S> const& reference,
                 ServiceTrackerCustomizer<S, T>* customizer)
    {
        // A default-constructed reference names no service: there is no id to track.
        Any id = reference.GetProperty(Constants::SERVICE_ID);
        if (id.Empty())
        {
            throw std::invalid_argument("The service reference is invalid");
        }
        // The id has to be stored as a long, or any_cast throws. An id of 42 gives a filter that
        // only the service with id 42 matches, so the listener hears of no other.
        auto filter = TrackerFilter(Constants::SERVICE_ID, std::to_string(any_cast<long>(id)));
        auto d =
            std::make_unique<ServiceTrackerData>(context, customizer, filter.ToString(), filter);
        d->trackReference = reference;
        return d;
    }

    static std::unique_ptr<ServiceTrackerData> ForClass(BundleContext const& context,
                                                        std::string const& clazz,
                                                        ServiceTrackerCustomizer<S, T>* customizer)
    {
        auto filter = TrackerFilter(Constants::OBJECTCLASS, clazz);
        auto d = std::make_unique<ServiceTrackerData>(
            context, customizer, "(" + Constants::OBJECTCLASS + "=" + clazz + ")", filter);
        d->trackClass = clazz;
        return d;
    }

    static std::unique_ptr<ServiceTrackerData> ForFilter(BundleContext const& context,
                                                         LDAPFilter const& filter,
                                                         ServiceTrackerCustomizer<S, T>* customizer)
    {
        // Refused here, before there is a data object whose Open would use the context.
        if (!context)
        {
            throw std::invalid_argument("The bundle context cannot be null.");
        }
        // Should the filter's text be empty, the listener is registered without a filter and
        // Receive matches each event itself.
        return std::make_unique<ServiceTrackerData>(context, customizer, filter.ToString(), filter);
    }

    /// The interface id of S; throws ServiceException when it has none.
    static std::string const& InterfaceId()
    {
        std::string const& id = us_service_interface_iid<S>();
        if (id.empty())
        {
            throw ServiceException("The service interface class has no "
                                   "CPPMICROSERVICES_DECLARE_SERVICE_INTERFACE macro");
        }
        return id;
    }

    /// The services there are now: of the class, the one reference, or matching the filter.
    std::vector<ServiceReference<S>> InitialReferences()
    {
        std::vector<ServiceReference<S>> result;
        // A reference that still has a bundle is taken as it is, without a query. One without a
        // bundle falls through to the query by its id filter, as trackClass is empty then.
        if (trackReference.GetBundle())
        {
            result.push_back(trackReference);
            return result;
        }
        auto const& found =
            trackClass.empty()
                ? context.GetServiceReferences(
                      std::string(), listenerFilter.empty() ? filter.ToString() : listenerFilter)
                : context.GetServiceReferences(trackClass);
        result.reserve(found.size());
        for (auto const& ref : found)
        {
            // References that turn out invalid as a ServiceReference<S> are left out, so the
            // customizer never gets one from here.
            ServiceReference<S> typed(ref);
            if (typed)
            {
                result.push_back(std::move(typed));
            }
        }
        return result;
    }

    void Open()
    {
        // The first lambda makes a new TrackedServices, with no items and a tracking count of 0,
        // so nothing carries over from an earlier opening. The lambdas capture this, so the data
        // must stay at its address while they can run.
        opening.Open(
            context,
            [this]
            { return std::make_shared<Tracked>(customizer, !listenerFilter.empty(), filter); },
            [this](ServiceListener const& listener)
            { return context.AddServiceListener(listener, listenerFilter); },
            [this] { return InitialReferences(); });
    }

    std::shared_ptr<Tracked> Current() const { return opening.Current(); }

    BundleContext context;
    ServiceTrackerCustomizer<S, T>* const customizer;
    std::string const listenerFilter;
    LDAPFilter const filter;
    std::string trackClass;
    ServiceReference<S> trackReference;
    // Declared last and so destroyed first, while the context and the filters that its lambdas use
    // still exist.
    TrackerOpening<Tracked> opening;
};

} // namespace detail

template <class S, class T>
ServiceTracker<S, T>::~ServiceTracker()
{
    // An exception leaving a destructor would end the program, so failures to close are dropped.
    // Virtual calls no longer reach a subclass here: one that overrides RemovedService must call
    // Close in its own destructor to have it run.
    try
    {
        // This class's Close: a subclass's is gone by now.
        ServiceTracker::Close();
    }
    catch (...)
    {
    }
}

template <class S, class T>
void ServiceTracker<S, T>::Open()
{
    d->Open();
}

template <class S, class T>
void ServiceTracker<S, T>::Close()
{
    d->opening.template Close<ServiceEvent>(d->context);
}

template <class S, class T>
std::shared_ptr<typename ServiceTracker<S, T>::TrackedParamType>
ServiceTracker<S, T>::WaitForService()
{
    // Zero stands for no deadline, not for an immediate return.
    return WaitForService(std::chrono::milliseconds::zero());
}

template <class S, class T>
template <class Rep, class Period>
std::shared_ptr<typename ServiceTracker<S, T>::TrackedParamType>
ServiceTracker<S, T>::WaitForService(std::chrono::duration<Rep, Period> const& rel_time)
{
    // Checked before anything else, so a negative timeout throws even when a service is tracked
    // already.
    if (rel_time.count() < 0)
    {
        throw std::invalid_argument("negative timeout");
    }
    auto object = GetService();
    if (object)
    {
        return object;
    }
    using Deadline = std::chrono::steady_clock::time_point;
    // Fixed once before the loop, so that repeated waits share one time limit: with 500 ms, a
    // service that comes and goes after 200 ms leaves 300 ms for the next wait. It stays empty for
    // a zero timeout.
    std::optional<Deadline> deadline;
    if (rel_time != std::chrono::duration<Rep, Period>::zero())
    {
        deadline = std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(rel_time);
    }
    using Outcome = typename detail::TrackedServices<S, T>::WaitOutcome;
    for (;;)
    {
        // Fetched again in each round, so a tracker closed in between ends the wait with nullptr.
        auto tracked = d->Current();
        if (!tracked)
        {
            return nullptr;
        }
        // With nothing tracked and no context, no event could end the wait.
        if (tracked->Size() == 0 && !d->context)
        {
            throw std::logic_error("The bundle context cannot be null.");
        }
        Outcome outcome = tracked->WaitUntilTracked(deadline);
        // Reported only for a wait without a deadline; a bounded one runs to its deadline and
        // returns nullptr.
        if (outcome == Outcome::ListenerGone)
        {
            throw std::logic_error("The bundle context became null.");
        }
        object = GetService();
        // After Tracked the object can still be null, because the service may have left between
        // the wake-up and GetService; then the loop waits again.
        if (object || outcome == Outcome::Closed || outcome == Outcome::TimedOut)
        {
            return object;
        }
    }
}

template <class S, class T>
std::vector<ServiceReference<S>> ServiceTracker<S, T>::GetServiceReferences() const
{
    auto tracked = d->Current();
    return tracked ? tracked->Items() : std::vector<ServiceReference<S>>();
}

template <class S, class T>
ServiceReference<S> ServiceTracker<S, T>::GetServiceReference() const
{
    auto tracked = d->Current();
    ServiceReference<S> best = tracked ? tracked->Best().first : ServiceReference<S>();
    if (!best)
    {
        // Thrown both when the tracker is not open and when it tracks nothing, whereas GetService
        // returns nullptr in these cases.
        throw ServiceException("No service is being tracked");
    }
    return best;
}

template <class S, class T>
std::shared_ptr<typename ServiceTracker<S, T>::TrackedParamType>
ServiceTracker<S, T>::GetService(ServiceReference<S> const& reference) const
{
    auto tracked = d->Current();
    if (!tracked)
    {
        return nullptr;
    }
    // An untracked reference gives nullptr as well, so the caller cannot tell it from a closed
    // tracker.
    return tracked->Find(reference).value_or(nullptr);
}

template <class S, class T>
std::vector<std::shared_ptr<typename ServiceTracker<S, T>::TrackedParamType>>
ServiceTracker<S, T>::GetServices() const
{
    // This and GetServiceReferences each take the lock on their own, so a change between the two
    // calls can make their results differ; use GetTracked for matching pairs.
    auto tracked = d->Current();
    return tracked ? tracked->Objects() : std::vector<std::shared_ptr<TrackedParamType>>();
}

template <class S, class T>
std::shared_ptr<typename ServiceTracker<S, T>::TrackedParamType>
ServiceTracker<S, T>::GetService() const
{
    auto tracked = d->Current();
    return tracked ? tracked->Best().second : nullptr;
}

template <class S, class T>
void ServiceTracker<S, T>::Remove(ServiceReference<S> const& reference)
{
    if (auto tracked = d->Current())
    {
        // Takes the same path as an event, with a default one in its place: RemovedService is
        // called if the service was tracked. It is no lasting exclusion, as a later matching event
        // tracks the service again.
        tracked->Untrack(reference, ServiceEvent());
    }
}

template <class S, class T>
int ServiceTracker<S, T>::Size() const
{
    auto tracked = d->Current();
    return tracked ? static_cast<int>(tracked->Size()) : 0;
}

template <class S, class T>
int ServiceTracker<S, T>::GetTrackingCount() const
{
    auto tracked = d->Current();
    // Additions, modifications and removals each raise the count, so an unchanged value within one
    // opening means that nothing happened to the tracked set. -1 stands for a tracker that is not
    // open.
    return tracked ? tracked->TrackingCount() : -1;
}

template <class S, class T>
void ServiceTracker<S, T>::GetTracked(TrackingMap& map) const
{
    // Without an open tracker the caller's map is left as it was, not cleared.
    if (auto tracked = d->Current())
    {
        tracked->CopyTo(map);
    }
}

template <class S, class T>
bool ServiceTracker<S, T>::IsEmpty() const
{
    auto tracked = d->Current();
    return !tracked || tracked->Size() == 0;
}

template <class S, class T>
std::shared_ptr<typename ServiceTracker<S, T>::TrackedParamType>
ServiceTracker<S, T>::AddingService(ServiceReference<S> const& reference)
{
    // The default customizer tracks the service object itself. A null result here leaves the
    // service untracked, as CustomizerAdding explains.
    return ServiceTrackerCustomizer<S, T>::TypeTraits::ConvertToTrackedType(
        d->context.GetService(reference));
}

template <class S, class T>
void ServiceTracker<S, T>::ModifiedService(ServiceReference<S> const&,
                                           std::shared_ptr<TrackedParamType> const&)
{
}

// Nothing to release by default: Untrack has moved the shared pointer out of the map and drops it
// once this call returns.
template <class S, class T>
void ServiceTracker<S, T>::RemovedService(ServiceReference<S> const&,
                                          std::shared_ptr<TrackedParamType> const&)
{
}

} // namespace cppmicroservices

#endif // CPPMICROSERVICES_DETAIL_SERVICETRACKERIMPL_H
