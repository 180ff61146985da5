#ifndef CPPMICROSERVICES_SERVICECOMPONENT_USERDEFINEDMETHODVERIFICATION_HPP
#define CPPMICROSERVICES_SERVICECOMPONENT_USERDEFINEDMETHODVERIFICATION_HPP

#include "cppmicroservices/servicecomponent/ComponentContext.hpp"
#include <type_traits>

// A component class that derives from UserDefinedMethodVerification<Self> fails to compile unless
// it has the methods Declarative Services calls: ComponentInstanceImpl calls them only when they
// exist with the expected signature, and silently skips a misspelled or mistyped one.
namespace cppmicroservices::service::component
{

/// Whether T can be called as `Activate(std::shared_ptr<ComponentContext>)`.
template <typename, typename = std::void_t<>>
struct has_activate_method : std::false_type
{
};

template <typename T>
struct has_activate_method<
    T, std::void_t<decltype(std::declval<T>().Activate(std::shared_ptr<ComponentContext>()))>>
    : std::true_type
{
};

/// Whether T can be called as `Deactivate(std::shared_ptr<ComponentContext>)`.
template <typename, typename = std::void_t<>>
struct has_deactivate_method : std::false_type
{
};

template <typename T>
struct has_deactivate_method<
    T, std::void_t<decltype(std::declval<T>().Deactivate(std::shared_ptr<ComponentContext>()))>>
    : std::true_type
{
};

/// Whether T can be called as `Modified(std::shared_ptr<ComponentContext>,
/// std::shared_ptr<AnyMap>)`.
template <typename, typename = std::void_t<>>
struct has_modified_method : std::false_type
{
};

template <typename T>
struct has_modified_method<
    T, std::void_t<decltype(std::declval<T>().Modified(
           std::shared_ptr<ComponentContext>(), std::shared_ptr<cppmicroservices::AnyMap>()))>>
    : std::true_type
{
};

/// A base of T that checks, where T's destructor is instantiated, that T has Activate and
/// Deactivate.
template <typename T>
struct UserDefinedDSMethodVerification
{
    virtual ~UserDefinedDSMethodVerification();
};

/// A base of T that checks, where T's destructor is instantiated, that T has Modified (for a
/// component that takes configuration changes without being reactivated).
template <typename T>
struct UserDefinedCAMethodVerification
{
    virtual ~UserDefinedCAMethodVerification();
};

template <typename T>
UserDefinedDSMethodVerification<T>::~UserDefinedDSMethodVerification()
{
    static_assert(std::is_base_of_v<UserDefinedDSMethodVerification<T>, T>,
                  "UserDefinedDSMethodVerification<T> must be a base of T itself");
    static_assert(has_activate_method<T>::value,
                  "The component has no method void Activate(std::shared_ptr<ComponentContext> "
                  "const&)");
    static_assert(has_deactivate_method<T>::value,
                  "The component has no method void Deactivate(std::shared_ptr<ComponentContext> "
                  "const&)");
}

template <typename T>
UserDefinedCAMethodVerification<T>::~UserDefinedCAMethodVerification()
{
    static_assert(has_modified_method<T>::value,
                  "The component has no method void Modified(std::shared_ptr<ComponentContext> "
                  "const&, std::shared_ptr<cppmicroservices::AnyMap> const&)");
}

/// Both checks: Activate, Deactivate and Modified.
template <typename T>
struct UserDefinedMethodVerification : public UserDefinedDSMethodVerification<T>,
                                       public UserDefinedCAMethodVerification<T>
{
};

} // namespace cppmicroservices::service::component

#endif
