#ifndef CPPMICROSERVICES_SERVICETRACKER_H
#define CPPMICROSERVICES_SERVICETRACKER_H

#include "cppmicroservices/LDAPFilter.h"
#include "cppmicroservices/ServiceReference.h"
#include "cppmicroservices/ServiceTrackerCustomizer.h"

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace cppmicroservices
{

class BundleContext;

namespace detail
{
template <class S, class T>
class ServiceTrackerData;
} // namespace detail

/// Follows the services of the registry that match one criterion (an interface, a filter or one
/// reference) from Open to Close, keeping for each the object its customizer made of it: the
/// service itself unless a customizer (or a subclass overriding AddingService) says otherwise.
///
/// Thread-safe. Customizers are called without any of the tracker's locks held, on the thread
/// that registers, modifies or unregisters a service, or that opens or closes the tracker; Close
/// returns once the customizer calls running on other threads are done.
///
/// S is the service interface (void: any), T the tracked type (S by default); a T other than S
/// needs a customizer.
template <class S, class T = S>
class ServiceTracker : protected ServiceTrackerCustomizer<S, T>
{
public:
    using TrackedParamType = typename ServiceTrackerCustomizer<S, T>::TrackedParamType;
    using TrackingMap = std::unordered_map<ServiceReference<S>, std::shared_ptr<TrackedParamType>>;

    /// Closes the tracker (errors are swallowed).
    ~ServiceTracker() override;

    /// Tracks the one service of `reference`. A null customizer means this tracker.
    ServiceTracker(BundleContext const& context, ServiceReference<S> const& reference,
                   ServiceTrackerCustomizer<S, T>* customizer = nullptr)
        : d(detail::ServiceTrackerData<S, T>::ForReference(context, reference,
                                                           customizer ? customizer : this))
    {
    }

    /// Tracks the services registered under the interface id `clazz`; throws
    /// std::invalid_argument when it makes no valid filter.
    ServiceTracker(BundleContext const& context, std::string const& clazz,
                   ServiceTrackerCustomizer<S, T>* customizer = nullptr)
        : d(detail::ServiceTrackerData<S, T>::ForClass(context, clazz,
                                                       customizer ? customizer : this))
    {
    }

    /// Tracks the services whose properties match `filter`; throws std::invalid_argument for an
    /// invalid context.
    ServiceTracker(BundleContext const& context, LDAPFilter const& filter,
                   ServiceTrackerCustomizer<S, T>* customizer = nullptr)
        : d(detail::ServiceTrackerData<S, T>::ForFilter(context, filter,
                                                        customizer ? customizer : this))
    {
    }

    /// Tracks the services of interface S; throws ServiceException when S has no interface id.
    ServiceTracker(BundleContext const& context,
                   ServiceTrackerCustomizer<S, T>* customizer = nullptr)
        : ServiceTracker(context, detail::ServiceTrackerData<S, T>::InterfaceId(), customizer)
    {
    }

    /// Starts tracking, adding the matching services there are; does nothing while open.
    /// Throws what the context throws when it is no longer valid, and what AddingService throws.
    virtual void Open();

    /// Stops tracking: every tracked service goes to RemovedService.
    virtual void Close();

    /// The best tracked object, waiting for one until the tracker closes; throws
    /// std::logic_error when the context is or becomes invalid.
    std::shared_ptr<TrackedParamType> WaitForService();

    /// As WaitForService(), waiting at most rel_time (zero: without limit); nullptr when none
    /// came. Throws std::invalid_argument for a negative rel_time.
    template <class Rep, class Period>
    std::shared_ptr<TrackedParamType>
    WaitForService(std::chrono::duration<Rep, Period> const& rel_time);

    virtual std::vector<ServiceReference<S>> GetServiceReferences() const;

    /// The tracked service with the highest ranking, then the lowest id; throws ServiceException
    /// when none is tracked.
    virtual ServiceReference<S> GetServiceReference() const;

    /// The object tracked for `reference`, or nullptr.
    virtual std::shared_ptr<TrackedParamType>
    GetService(ServiceReference<S> const& reference) const;

    virtual std::vector<std::shared_ptr<TrackedParamType>> GetServices() const;

    /// The object of GetServiceReference(), or nullptr when none is tracked.
    virtual std::shared_ptr<TrackedParamType> GetService() const;

    /// Stops tracking one service (RemovedService is called); it comes back on its next change.
    virtual void Remove(ServiceReference<S> const& reference);

    virtual int Size() const;

    /// Counts every addition, modification and removal since Open; -1 when not open.
    virtual int GetTrackingCount() const;

    /// Adds the tracked references and objects to `tracked`.
    virtual void GetTracked(TrackingMap& tracked) const;

    virtual bool IsEmpty() const;

protected:
    /// The service from the tracker's context, as the tracked type.
    std::shared_ptr<TrackedParamType> AddingService(ServiceReference<S> const& reference) override;

    /// Does nothing.
    void ModifiedService(ServiceReference<S> const& reference,
                         std::shared_ptr<TrackedParamType> const& service) override;

    /// Does nothing: the tracker lets go of the service object itself.
    void RemovedService(ServiceReference<S> const& reference,
                        std::shared_ptr<TrackedParamType> const& service) override;

private:
    friend class detail::ServiceTrackerData<S, T>;

    std::unique_ptr<detail::ServiceTrackerData<S, T>> d;
};

} // namespace cppmicroservices

#include "cppmicroservices/detail/ServiceTrackerImpl.h"

#endif // CPPMICROSERVICES_SERVICETRACKER_H
