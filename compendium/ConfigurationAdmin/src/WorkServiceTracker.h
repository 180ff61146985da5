#ifndef CPPMICROSERVICES_CM_WORKSERVICETRACKER_H
#define CPPMICROSERVICES_CM_WORKSERVICETRACKER_H

#include "BundleLog.h"
#include "CMWorker.h"

#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/ListenerToken.h"

#include <memory>
#include <mutex>

namespace cppmicroservices::cm
{

/// Chooses where the worker runs its queue: on the best ranked AsyncWorkService registered, or,
/// while there is none, on the worker's own thread. Chooses again whenever one comes, changes or
/// goes.
class WorkServiceTracker : public std::enable_shared_from_this<WorkServiceTracker>
{
public:
    WorkServiceTracker(BundleContext context, std::shared_ptr<CMWorker> worker,
                       std::shared_ptr<compendium::BundleLog const> log);

    void Open();
    /// Chooses no more; the worker keeps its choice until it stops.
    void Close();

private:
    static constexpr long none = -1;

    /// `leaving`: the service being unregistered, which is no choice any more.
    void Choose(long leaving);

    BundleContext context;
    std::weak_ptr<CMWorker> const worker;
    std::shared_ptr<compendium::BundleLog const> const log;

    std::mutex mutex; // held while choosing, so that choices are made one at a time
    ListenerToken listener;
    bool closed = false;
    long chosen = none;
};

} // namespace cppmicroservices::cm

#endif
