/*
 * Points the worker at an AsyncWorkService and looks again at each event of such a service. Open
 * registers the listener and then makes a first choice, and Close ends the choosing. One mutex
 * guards the listener token, the closed flag and the id last chosen, which is kept so that an
 * unchanged choice is not handed to the worker again.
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
    // Weak, so that the listener the framework holds does not keep the tracker alive.
    std::weak_ptr<WorkServiceTracker> weakSelf = weak_from_this();
    auto token = context.AddServiceListener(
        [weakSelf](ServiceEvent const& event)
        {
            if (auto self = weakSelf.lock())
            {
                // A service can still be listed while its unregistering event is delivered, so its
                // id is passed on to be skipped.
                bool const leaving = event.GetType() == ServiceEvent::SERVICE_UNREGISTERING;
                self->Choose(leaving ? any_cast<long>(event.GetServiceReference().GetProperty(
                                           Constants::SERVICE_ID))
                                     : none);
            }
        },
        "(" + Constants::OBJECTCLASS + "=" + us_service_interface_iid<AsyncWorkService>() + ")");
    {
        std::lock_guard<std::mutex> lock(mutex);
        listener = std::move(token);
    }
    // Finds services registered before the listener was; doing this first would miss one that
    // arrives in between.
    Choose(none);
}

void WorkServiceTracker::Close()
{
    ListenerToken token;
    {
        std::lock_guard<std::mutex> lock(mutex);
        closed = true;
        token = std::move(listener);
    }
    // Outside the lock, because a callback running meanwhile takes the same mutex in Choose.
    RemoveListener(context, std::move(token));
}

void WorkServiceTracker::Choose(long leaving)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto w = worker.lock();
    if (closed || !w)
    {
        return;
    }
    std::shared_ptr<AsyncWorkService> service;
    long id = none;
    try
    {
        // Best ranked first.
        for (auto const& reference : context.GetServiceReferences<AsyncWorkService>())
        {
            auto const candidate = any_cast<long>(reference.GetProperty(Constants::SERVICE_ID));
            if (candidate == leaving)
            {
                continue;
            }
            // The best usable service is already in use, so the worker is left alone. If 7 is
            // chosen and leaving while 5 is next, 7 is skipped above and 5 is fetched and becomes
            // the choice.
            if (candidate == chosen)
            {
                return;
            }
            if ((service = context.GetService(reference)))
            {
                id = candidate;
                break;
            }
        }
    }
    catch (...)
    {
        log->Write("warning", "cannot get an AsyncWorkService", std::current_exception());
        service = nullptr;
        id = none;
    }
    chosen = id;
    // Null when no service could be had, which puts the queue back on the worker's own thread.
    w->UseWorkService(std::move(service));
}

} // namespace cppmicroservices::cm
