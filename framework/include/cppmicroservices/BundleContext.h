#ifndef CPPMICROSERVICES_BUNDLECONTEXT_H
#define CPPMICROSERVICES_BUNDLECONTEXT_H

#include "cppmicroservices/AnyMap.h"
#include "cppmicroservices/GlobalConfig.h"
#include "cppmicroservices/IllegalStateException.h"
#include "cppmicroservices/ListenerFunctors.h"
#include "cppmicroservices/ListenerToken.h"
#include "cppmicroservices/ServiceInterface.h"
#include "cppmicroservices/ServiceRegistration.h"
#include "cppmicroservices/detail/ReceiverListener.h"

#include <memory>

namespace cppmicroservices
{

class Bundle;
class BundleContext;
class BundleContextPrivate;
class ServiceFactory;
template <class S>
class ServiceObjects;

namespace detail
{
/// Turns the pointer handed to a bundle's context setter back into a handle.
US_Framework_EXPORT BundleContext MakeBundleContext(BundleContextPrivate* d);
// The result is a raw pointer and does not itself keep the private object alive.
US_Framework_EXPORT BundleContextPrivate* GetPrivate(BundleContext const& c);
} // namespace detail

/// A bundle's view of the framework; valid while the bundle is starting, active or stopping.
class US_Framework_EXPORT BundleContext
{
public:
    BundleContext();
    BundleContext(BundleContext const&);
    BundleContext(BundleContext&&) noexcept;
    BundleContext& operator=(BundleContext const&);
    BundleContext& operator=(BundleContext&&) noexcept;
    ~BundleContext();

    bool operator==(BundleContext const& rhs) const;
    bool operator!=(BundleContext const& rhs) const;
    bool operator<(BundleContext const& rhs) const;

    explicit operator bool() const;
    BundleContext& operator=(std::nullptr_t);

    Any GetProperty(std::string const& key) const;
    AnyMap GetProperties() const;

    Bundle GetBundle() const;
    Bundle GetBundle(long id) const;
    std::vector<Bundle> GetBundles(std::string const& location) const;
    std::vector<Bundle> GetBundles() const;

    // The typed overloads below end up here once they have built their interface map.
    [[nodiscard]] ServiceRegistrationU
    RegisterService(InterfaceMapConstPtr const& service,
                    ServiceProperties const& properties = ServiceProperties());

    // Callers name the interfaces and leave Impl to be deduced: RegisterService<A, B>(impl) yields
    // a ServiceRegistration<A, B>.
    template <class I1, class... Interfaces, class Impl>
    ServiceRegistration<I1, Interfaces...>
    RegisterService(std::shared_ptr<Impl> const& impl,
                    ServiceProperties const& properties = ServiceProperties())
    {
        // Checked before the map is built, so a null service never reaches the registration call.
        if (!impl)
        {
            throw std::invalid_argument("The service object must not be nullptr.");
        }
        InterfaceMapPtr servicePointers = MakeInterfaceMap<I1, Interfaces...>(impl);
        // The inner call has no template arguments and I1 can't be deduced from it, so the untyped
        // overload is chosen and the template does not call itself.
        return ServiceRegistration<I1, Interfaces...>(RegisterService(servicePointers, properties));
    }

    // Chosen over the overload above when the argument is exactly a
    // std::shared_ptr<ServiceFactory>. A shared pointer to a class derived from ServiceFactory
    // matches the Impl overload better and would be treated as an ordinary service object, so
    // convert it first.
    template <class I1, class... Interfaces>
    ServiceRegistration<I1, Interfaces...>
    RegisterService(std::shared_ptr<ServiceFactory> const& factory,
                    ServiceProperties const& properties = ServiceProperties())
    {
        InterfaceMapPtr servicePointers = MakeInterfaceMap<I1, Interfaces...>(factory);
        return ServiceRegistration<I1, Interfaces...>(RegisterService(servicePointers, properties));
    }

    std::vector<ServiceReferenceU> GetServiceReferences(std::string const& clazz,
                                                        std::string const& filter = std::string());

    template <class S>
    std::vector<ServiceReference<S>> GetServiceReferences(std::string const& filter = std::string())
    {
        std::string const& clazz = us_service_interface_iid<S>();
        if (clazz.empty())
        {
            throw ServiceException("The service interface class has no "
                                   "CPPMICROSERVICES_DECLARE_SERVICE_INTERFACE macro");
        }
        auto const untyped = GetServiceReferences(clazz, filter);
        // Made in place, in room made once: a reference has no move, so every other step
        // would copy it.
        std::vector<ServiceReference<S>> result;
        result.reserve(untyped.size());
        for (auto const& ref : untyped)
        {
            result.emplace_back(ref);
        }
        return result;
    }

    ServiceReferenceU GetServiceReference(std::string const& clazz);

    template <class S>
    ServiceReference<S> GetServiceReference()
    {
        std::string const& clazz = us_service_interface_iid<S>();
        if (clazz.empty())
        {
            throw ServiceException("The service interface class has no "
                                   "CPPMICROSERVICES_DECLARE_SERVICE_INTERFACE macro");
        }
        // The string argument selects the untyped overload above, whose result is then given the
        // type S.
        return ServiceReference<S>(GetServiceReference(clazz));
    }

    std::shared_ptr<void> GetService(ServiceReferenceBase const& reference);
    InterfaceMapConstPtr GetService(ServiceReferenceU const& reference);

    template <class S>
    std::shared_ptr<S> GetService(ServiceReference<S> const& reference)
    {
        // The cast is essential: without it this template would be the best match for its own
        // argument and would call itself without end.
        std::shared_ptr<void> s = GetService(static_cast<ServiceReferenceBase const&>(reference));
        // No type check happens here, so the untyped pointer must really point to an S. The result
        // shares ownership with s, and a null pointer stays null.
        return std::static_pointer_cast<S>(s);
    }

    /// Throws IllegalStateException for a default-constructed context and std::invalid_argument
    /// for an invalid reference; an invalidated context is found out by GetService.
    template <class S>
    ServiceObjects<S> GetServiceObjects(ServiceReference<S> const& reference)
    {
        if (!d)
        {
            throw IllegalStateException("The bundle context is no longer valid");
        }
        if (!reference)
        {
            throw std::invalid_argument("The service reference is invalid");
        }
        return ServiceObjects<S>(d, reference);
    }

    ListenerToken AddServiceListener(ServiceListener const& delegate,
                                     std::string const& filter = std::string());
    ListenerToken AddBundleListener(BundleListener const& delegate);
    ListenerToken AddFrameworkListener(FrameworkListener const& delegate);
    // The token is taken by value and can't be copied, so a caller holding one in a variable must
    // pass std::move(token).
    void RemoveListener(ListenerToken token);

    // Before listener tokens, a listener was removed by naming it again. A listener is "the
    // same" when it is the same plain function, the same receiver and member function, or
    // else a callable of the same type (the same lambda); the one added last of this context
    // goes, and nothing when none is the same.
    US_DEPRECATED void RemoveServiceListener(ServiceListener const& listener);
    US_DEPRECATED void RemoveBundleListener(BundleListener const& listener);
    US_DEPRECATED void RemoveFrameworkListener(FrameworkListener const& listener);

    /// Adding the same receiver and member function again replaces its filter.
    template <class R>
    US_DEPRECATED ListenerToken AddServiceListener(R* receiver,
                                                   void (R::*callback)(ServiceEvent const&),
                                                   std::string const& filter = std::string())
    {
        return AddServiceListener(
            ServiceListener(detail::ReceiverListener<ServiceEvent>(receiver, callback)), filter);
    }

    template <class R>
    US_DEPRECATED void RemoveServiceListener(R* receiver, void (R::*callback)(ServiceEvent const&))
    {
        RemoveSameListener(
            ServiceListener(detail::ReceiverListener<ServiceEvent>(receiver, callback)));
    }

    /// Adding the same receiver and member function again adds it again, as with the library.
    template <class R>
    US_DEPRECATED ListenerToken AddBundleListener(R* receiver,
                                                  void (R::*callback)(BundleEvent const&))
    {
        return AddBundleListener(
            BundleListener(detail::ReceiverListener<BundleEvent>(receiver, callback)));
    }

    template <class R>
    US_DEPRECATED void RemoveBundleListener(R* receiver, void (R::*callback)(BundleEvent const&))
    {
        RemoveSameListener(
            BundleListener(detail::ReceiverListener<BundleEvent>(receiver, callback)));
    }

    /// Adding the same receiver and member function again adds it again, as with the library.
    template <class R>
    US_DEPRECATED ListenerToken AddFrameworkListener(R* receiver,
                                                     void (R::*callback)(FrameworkEvent const&))
    {
        return AddFrameworkListener(
            FrameworkListener(detail::ReceiverListener<FrameworkEvent>(receiver, callback)));
    }

    template <class R>
    US_DEPRECATED void RemoveFrameworkListener(R* receiver,
                                               void (R::*callback)(FrameworkEvent const&))
    {
        RemoveSameListener(
            FrameworkListener(detail::ReceiverListener<FrameworkEvent>(receiver, callback)));
    }

    std::string GetDataFile(std::string const& filename) const;

    // The result is a vector, so don't assume that one location means one bundle. The default
    // manifest is an empty map with case-insensitive keys.
    std::vector<Bundle>
    InstallBundles(std::string const& location,
                   cppmicroservices::AnyMap const& bundleManifest = cppmicroservices::AnyMap(
                       cppmicroservices::any_map::UNORDERED_MAP_CASEINSENSITIVE_KEYS));

private:
    friend class Bundle;
    friend class BundlePrivate;
    // A friend declaration with a qualified name needs an earlier declaration to refer to, so the
    // ones in detail must stay above this class.
    friend US_Framework_EXPORT BundleContext detail::MakeBundleContext(BundleContextPrivate*);
    friend US_Framework_EXPORT BundleContextPrivate* detail::GetPrivate(BundleContext const&);

    explicit BundleContext(std::shared_ptr<BundleContextPrivate> ctx);

    void CheckValid() const;

    // The deprecated removals, without their warning.
    void RemoveSameListener(ServiceListener const& listener);
    void RemoveSameListener(BundleListener const& listener);
    void RemoveSameListener(FrameworkListener const& listener);

    std::shared_ptr<BundleContextPrivate> d;
};

} // namespace cppmicroservices

#endif
