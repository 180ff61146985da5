/*
 * Picks the AsyncWorkService the worker runs its queue on and switches it as such services come
 * and go. `Open` listens first and then goes through the services already registered; both ways
 * lead to `Consider`, which compares a candidate with `chosen` under the mutex. `Close` ends the
 * choosing without touching the worker's current service.
 */
#include "WorkServiceTracker.h"

#include "RemoveListener.h"

#include "cppmicroservices/Constants.h"
#include "cppmicroservices/ServiceEvent.h"
#include "cppmicroservices/ServiceInterface.h"
#include "cppmicroservices/asyncworkservice/AsyncWorkService.hpp"

namespace cppmicroservices::cm
{

using async::AsyncWorkService;

WorkServiceTracker::WorkServiceTracker(BundleContext c, std::shared_ptr<CMWorker> w,
                                       std::shared_ptr<compendium::BundleLog const> l)
    : context(std::move(c)), worker(std::move(w)), log(std::move(l))
{
}

void WorkServiceTracker::Open()
{
    // The listener holds the tracker weakly and so does not keep it alive. The tracker must be
    // owned by a shared_ptr, or this pointer is empty and events are ignored.
    std::weak_ptr<WorkServiceTracker> weakSelf = weak_from_this();
    auto token = context.AddServiceListener(
        [weakSelf](ServiceEvent const& event)
        {
            if (auto self = weakSelf.lock())
            {
                self->ServiceChanged(event);
            }
        },
        "(" + Constants::OBJECTCLASS + "=" + us_service_interface_iid<AsyncWorkService>() + ")");
    // Taken after the listener is added, so a service registered in between is not missed; its
    // event waits here or is considered first.
    std::lock_guard<std::mutex> lock(mutex);
    listener = std::move(token);
    try
    {
        // Best ranked first: the first one that gives a service.
        for (auto const& reference : context.GetServiceReferences<AsyncWorkService>())
        {
            if (Consider(reference))
            {
                return;
            }
        }
    }
    catch (...)
    {
        log->Write(compendium::LogLevel::LOG_WARNING, "cannot get an AsyncWorkService",
                   std::current_exception());
    }
}

void WorkServiceTracker::Close()
{
    ListenerToken token;
    {
        std::lock_guard<std::mutex> lock(mutex);
        closed = true;
        token = std::move(listener);
    }
    // Called after the mutex is released, as `ServiceChanged` takes the same mutex.
    RemoveListener(context, std::move(token));
}

void WorkServiceTracker::ServiceChanged(ServiceEvent const& event)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto const reference = event.GetServiceReference<AsyncWorkService>();
    if (event.GetType() == ServiceEvent::SERVICE_REGISTERED)
    {
        try
        {
            Consider(reference);
        }
        catch (...)
        {
            log->Write(compendium::LogLevel::LOG_WARNING, "cannot get an AsyncWorkService",
                       std::current_exception());
        }
    }
    else if (event.GetType() == ServiceEvent::SERVICE_UNREGISTERING && chosen &&
             reference == chosen)
    {
        // With `chosen` empty, the next service registered is taken whatever its rank; those
        // registered already are not searched.
        chosen = nullptr;
        if (auto w = worker.lock(); w && !closed)
        {
            w->UseWorkService(nullptr);
        }
    }
}

bool WorkServiceTracker::Consider(ServiceReference<AsyncWorkService> const& candidate)
{
    auto w = worker.lock();
    // A reference is less than another when its ranking is lower or, at equal ranking, its service
    // id is higher. With 5 in use, a candidate of 10 takes over, while a later one of 5 does not,
    // nor does the same reference seen twice.
    if (closed || !w || (chosen && !(chosen < candidate)))
    {
        return false;
    }
    auto service = context.GetService(candidate);
    if (!service)
    {
        return false;
    }
    // Set only once the service was obtained, so a candidate that gives none leaves the former
    // choice in use.
    chosen = candidate;
    w->UseWorkService(std::move(service));
    return true;
}

} // namespace cppmicroservices::cm
