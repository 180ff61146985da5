#ifndef CPPMICROSERVICES_ASYNCWORKSERVICE_ASYNCWORKSERVICE_HPP
#define CPPMICROSERVICES_ASYNCWORKSERVICE_ASYNCWORKSERVICE_HPP

#include "cppmicroservices/ServiceReferenceBase.h"
#include "cppmicroservices/asyncworkservice/AsyncWorkServiceExport.h"

#include <future>

namespace cppmicroservices::async
{

/// A service that runs work for the framework's services on threads of its own.
///
/// Registered, it takes over Configuration Admin's callbacks (to ConfigurationListener,
/// ManagedService and ManagedServiceFactory services) from the one thread Configuration Admin
/// creates at its start: the best ranked one registered gets them, and when the last one goes they
/// return to that thread. Configuration Admin posts one task at a time and the next only when it
/// has ended, so its callbacks still come one at a time and in order, whatever the number of
/// threads. A task that post throws for, or that is destroyed unrun, is run on Configuration
/// Admin's own thread instead, and one still held when the service is unregistered is run where
/// the callbacks go next: nothing is lost. Waiting on a Safe* future on one of the service's
/// threads runs the pending callbacks right there, so a pool with one thread does not deadlock.
class US_usAsyncWorkService_EXPORT AsyncWorkService
{
public:
    virtual ~AsyncWorkService() noexcept;

    /// Runs `task` at some later time, on a thread other than the caller's.
    virtual void post(std::packaged_task<void()>&& task) = 0;

    /// A service that runs what is posted to it one task at a time, in order, on this one's
    /// threads; none (nullptr) where the service offers no such thing.
    virtual std::shared_ptr<AsyncWorkService> createStrand() { return nullptr; }
};

} // namespace cppmicroservices::async

#endif
