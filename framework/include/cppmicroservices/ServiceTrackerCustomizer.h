#ifndef CPPMICROSERVICES_SERVICETRACKERCUSTOMIZER_H
#define CPPMICROSERVICES_SERVICETRACKERCUSTOMIZER_H

#include "cppmicroservices/ServiceReference.h"

#include <memory>
#include <stdexcept>

namespace cppmicroservices
{

/// What a ServiceTracker calls as services come, change and go: AddingService returns the object
/// to track for a service (nullptr: the service is not tracked), ModifiedService and
/// RemovedService get that object back. The tracker calls them without holding any of its locks,
/// on the thread that registers, modifies or unregisters the service (or that opens or closes the
/// tracker), so an implementation must be thread-safe.
///
/// S is the service interface, T the tracked type (S by default). A T other than S needs a
/// customizer of its own: the tracker cannot make a T from a service.
template <class S, class T = S>
struct ServiceTrackerCustomizer
{
    struct TypeTraits
    {
        using ServiceType = S;
        using TrackedType = T;
        using TrackedParamType = T;

        static std::shared_ptr<TrackedType> ConvertToTrackedType(std::shared_ptr<S> const&)
        {
            throw std::runtime_error("A custom ServiceTrackerCustomizer instance is "
                                     "required for custom tracked objects.");
        }
    };

    using TrackedParamType = typename TypeTraits::TrackedParamType;

    virtual ~ServiceTrackerCustomizer() = default;

    virtual std::shared_ptr<TrackedParamType>
    AddingService(ServiceReference<S> const& reference) = 0;
    virtual void ModifiedService(ServiceReference<S> const& reference,
                                 std::shared_ptr<TrackedParamType> const& service) = 0;
    virtual void RemovedService(ServiceReference<S> const& reference,
                                std::shared_ptr<TrackedParamType> const& service) = 0;
};

/// Tracking the service object itself.
template <class S>
struct ServiceTrackerCustomizer<S, S>
{
    struct TypeTraits
    {
        using ServiceType = S;
        using TrackedType = S;
        using TrackedParamType = S;

        static std::shared_ptr<S> ConvertToTrackedType(std::shared_ptr<S> const& t) { return t; }
    };

    using TrackedParamType = typename TypeTraits::TrackedParamType;

    virtual ~ServiceTrackerCustomizer() = default;

    virtual std::shared_ptr<TrackedParamType>
    AddingService(ServiceReference<S> const& reference) = 0;
    virtual void ModifiedService(ServiceReference<S> const& reference,
                                 std::shared_ptr<TrackedParamType> const& service) = 0;
    virtual void RemovedService(ServiceReference<S> const& reference,
                                std::shared_ptr<TrackedParamType> const& service) = 0;
};

/// Services of any interface, each tracked as a T of the customizer's making.
template <class T>
struct ServiceTrackerCustomizer<void, T>
{
    struct TypeTraits
    {
        using ServiceType = void;
        using TrackedType = T;
        using TrackedParamType = T;

        static std::shared_ptr<T> ConvertToTrackedType(InterfaceMapConstPtr const&)
        {
            throw std::runtime_error("A custom ServiceTrackerCustomizer instance is "
                                     "required for custom tracked objects.");
        }
    };

    using S = void;
    using TrackedParamType = typename TypeTraits::TrackedParamType;

    virtual ~ServiceTrackerCustomizer() = default;

    virtual std::shared_ptr<TrackedParamType>
    AddingService(ServiceReference<S> const& reference) = 0;
    virtual void ModifiedService(ServiceReference<S> const& reference,
                                 std::shared_ptr<TrackedParamType> const& service) = 0;
    virtual void RemovedService(ServiceReference<S> const& reference,
                                std::shared_ptr<TrackedParamType> const& service) = 0;
};

/// Services of any interface, each tracked as its map of interfaces.
template <>
struct ServiceTrackerCustomizer<void, void>
{
    struct TypeTraits
    {
        using ServiceType = void;
        using TrackedType = void;
        using TrackedParamType = InterfaceMap const;

        static std::shared_ptr<TrackedParamType>
        ConvertToTrackedType(std::shared_ptr<TrackedParamType> const& t)
        {
            return t;
        }
    };

    using S = void;
    using T = void;
    using TrackedParamType = TypeTraits::TrackedParamType;

    virtual ~ServiceTrackerCustomizer() = default;

    virtual std::shared_ptr<TrackedParamType>
    AddingService(ServiceReference<S> const& reference) = 0;
    virtual void ModifiedService(ServiceReference<S> const& reference,
                                 std::shared_ptr<TrackedParamType> const& service) = 0;
    virtual void RemovedService(ServiceReference<S> const& reference,
                                std::shared_ptr<TrackedParamType> const& service) = 0;
};

} // namespace cppmicroservices

#endif // CPPMICROSERVICES_SERVICETRACKERCUSTOMIZER_H
