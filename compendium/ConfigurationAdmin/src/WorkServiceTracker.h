#ifndef CPPMICROSERVICES_CM_WORKSERVICETRACKER_H
#define CPPMICROSERVICES_CM_WORKSERVICETRACKER_H

#include "BundleLog.h"
#include "CMWorker.h"

#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/ListenerToken.h"
#include "cppmicroservices/ServiceEvent.h"
#include "cppmicroservices/ServiceReference.h"
#include "cppmicroservices/asyncworkservice/AsyncWorkService.hpp"

#include <memory>
#include <mutex>

namespace cppmicroservices::cm
{

/// Chooses where the worker runs its queue: on an AsyncWorkService, or on the worker's own thread.
/// At the start the best ranked one registered; later one that is registered and ranks above the
/// one in use (or comes while none is); when the one in use goes, the own thread, as with the
/// library, whatever other services are registered.
class WorkServiceTracker : public std::enable_shared_from_this<WorkServiceTracker>
{
public:
    WorkServiceTracker(BundleContext context, std::shared_ptr<CMWorker> worker,
                       std::shared_ptr<compendium::BundleLog const> log);

    void Open();
    /// Chooses no more; the worker keeps its choice until it stops.
    void Close();

private:
    void ServiceChanged(ServiceEvent const& event);
    /// Uses `candidate` when it ranks above the service in use, or none is in use; returns
    /// whether it did.
    bool Consider(ServiceReference<async::AsyncWorkService> const& candidate);

    BundleContext context;
    std::weak_ptr<CMWorker> const worker;
    std::shared_ptr<compendium::BundleLog const> const log;

    std::mutex mutex; // held while choosing, so that choices are made one at a time
    ListenerToken listener;
    bool closed = false;
    ServiceReference<async::AsyncWorkService> chosen;
};

} // namespace cppmicroservices::cm

#endif
