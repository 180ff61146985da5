/*
 * Builds a component object of type T and passes the runtime's lifecycle and reference calls on to
 * it, choosing at compile time which constructor and which optional members of T to use.
 * ComponentInstanceImpl creates the object; its base class holds the context, the object and the
 * binders, and does the rest. CreateInstance has to run first, because the other steps work on the
 * two pointers it stores. Constructor-injected references are looked up by name during
 * construction, while dynamic ones go through the Binder list afterwards.
 */
#ifndef CPPMICROSERVICES_SERVICECOMPONENT_DETAIL_COMPONENTINSTANCEIMPL_HPP
#define CPPMICROSERVICES_SERVICECOMPONENT_DETAIL_COMPONENTINSTANCEIMPL_HPP

// Generated component code relies on this header for <new>, <tuple>, <array>, <memory> and
// US_ABI_EXPORT.
#include "cppmicroservices/AnyMap.h"
#include "cppmicroservices/GlobalConfig.h"
#include "cppmicroservices/ServiceInterface.h"
#include "cppmicroservices/servicecomponent/ComponentContext.hpp"
#include "cppmicroservices/servicecomponent/detail/Binders.hpp"
#include "cppmicroservices/servicecomponent/detail/ComponentInstance.hpp"

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace cppmicroservices::service::component::detail
{

// Detection of the optional lifecycle members, by expression SFINAE: only the exact forms
// `void Activate(std::shared_ptr<ComponentContext> const&)` etc. count.
template <class T, class = void>
struct HasActivate : std::false_type
{
};
// A missing or private member, or one that returns something other than void, makes the
// substitution fail, so the primary template's false stands. Only the call expression is tested,
// so a by-value parameter matches too.
template <class T>
struct HasActivate<T, std::enable_if_t<std::is_same_v<
                          void, decltype(std::declval<T&>().Activate(
                                    std::declval<std::shared_ptr<ComponentContext> const&>()))>>>
    : std::true_type
{
};

template <class T, class = void>
struct HasDeactivate : std::false_type
{
};
template <class T>
struct HasDeactivate<T, std::enable_if_t<std::is_same_v<
                            void, decltype(std::declval<T&>().Deactivate(
                                      std::declval<std::shared_ptr<ComponentContext> const&>()))>>>
    : std::true_type
{
};

template <class T, class = void>
struct HasModified : std::false_type
{
};
// Both arguments are required: a Modified that takes only the context counts as absent, and
// DoesModifiedMethodExist then reports false.
template <class T>
struct HasModified<
    T, std::enable_if_t<std::is_same_v<
           void, decltype(std::declval<T&>().Modified(
                     std::declval<std::shared_ptr<ComponentContext> const&>(),
                     std::declval<std::shared_ptr<cppmicroservices::AnyMap> const&>()))>>>
    : std::true_type
{
};

// How a constructor-injected reference of parameter type R is looked up.
template <class R>
struct InjectedReference;

// Single reference: the best-ranked bound service, or nullptr when nothing is bound. A parameter
// type that is neither a shared_ptr nor a vector of them finds no definition and does not compile.
template <class I>
struct InjectedReference<std::shared_ptr<I>>
{
    static std::shared_ptr<I> Locate(ComponentContext const& ctx, std::string const& name)
    {
        return ctx.LocateService<I>(name);
    }
};

// Multiple reference: every bound service that has interface I, best-ranked first, so the vector
// is empty when none is bound.
template <class I>
struct InjectedReference<std::vector<std::shared_ptr<I>>>
{
    static std::vector<std::shared_ptr<I>> Locate(ComponentContext const& ctx,
                                                  std::string const& name)
    {
        return ctx.LocateServices<I>(name);
    }
};

// Depends on a template parameter so that a static_assert using it fires only when its branch is
// instantiated; a plain false could be rejected for every T.
template <class...>
inline constexpr bool AlwaysFalse = false;

// Interface map of the component object for the interfaces listed in a std::tuple type (the
// tuple itself is never instantiated: the interfaces are usually abstract).
template <class InterfaceTuple>
struct InterfaceMapMaker;

// The variadic specialization would match an empty tuple as well; this full one takes precedence
// and yields the null map of a component without a service.
template <>
struct InterfaceMapMaker<std::tuple<>>
{
    template <class T>
    static cppmicroservices::InterfaceMapPtr Make(std::shared_ptr<T> const&)
    {
        return nullptr;
    }
};

template <class... Interfaces>
struct InterfaceMapMaker<std::tuple<Interfaces...>>
{
    template <class T>
    static cppmicroservices::InterfaceMapPtr Make(std::shared_ptr<T> const& impl)
    {
        return cppmicroservices::MakeInterfaceMap<Interfaces...>(impl);
    }
};

// Implements everything except CreateInstance, so it stays abstract; a derived class must fill
// mContext and mServiceImpl there.
template <class T, class InterfaceTuple = std::tuple<>>
class ComponentInstanceImplBase : public ComponentInstance
{
public:
    ComponentInstanceImplBase(std::vector<std::shared_ptr<Binder<T>>> const& binders = {})
        : refBinders(binders)
    {
        for (std::size_t i = 0; i < refBinders.size(); ++i)
        {
            // Maps the name to a position in refBinders: binders for "a" and "b" give a=0, b=1.
            // Reordering the vector later would break the lookup. For a duplicate name emplace
            // keeps the first entry.
            refBinderMap.emplace(refBinders[i]->GetReferenceName(), i);
        }
    }

    ~ComponentInstanceImplBase() override = default;

    void BindReferences(std::shared_ptr<ComponentContext> const& ctxt) override
    {
        for (auto& binder : refBinders)
        {
            // The binder finds the service itself through the context. A StaticBinder throws here,
            // which ends the loop before the later binders are bound.
            binder->Bind(ctxt, mServiceImpl);
        }
    }

    void UnbindReferences() override
    {
        for (auto& binder : refBinders)
        {
            // Each binder looks its service up again, in the stored context, so this must run
            // while that context still answers lookups.
            binder->Unbind(mContext, mServiceImpl);
        }
    }

    void Activate() override
    {
        // For a T without the member the call is discarded at compile time, which lets such a
        // class compile and turns this into a no-op.
        if constexpr (HasActivate<T>::value)
        {
            // Nothing reaches a component that the create operation did not produce.
            if (mServiceImpl)
            {
                mServiceImpl->Activate(mContext);
            }
        }
    }

    void Deactivate() override
    {
        if constexpr (HasDeactivate<T>::value)
        {
            // Nothing reaches a component that the create operation did not produce.
            if (mServiceImpl)
            {
                mServiceImpl->Deactivate(mContext);
            }
        }
    }

    void Modified() override
    {
        if constexpr (HasModified<T>::value)
        {
            if (!mServiceImpl)
            {
                return;
            }
            // The map is a new snapshot of the current properties. GetProperties throws once the
            // context is invalidated, so this belongs before deactivation.
            mServiceImpl->Modified(
                mContext, std::make_shared<cppmicroservices::AnyMap>(mContext->GetProperties()));
        }
    }

    // Unknown reference name -> std::out_of_range.
    void InvokeUnbindMethod(std::string const& refName, std::shared_ptr<void> svcToUnbind) override
    {
        // Goes from name to index to binder. A DynamicBinder rejects a null service with
        // std::runtime_error, unlike the context-based overload, which can pass nullptr on.
        refBinders.at(refBinderMap.at(refName))->UnBind(svcToUnbind, mServiceImpl);
    }

    void InvokeBindMethod(std::string const& refName, std::shared_ptr<void> svcToBind) override
    {
        refBinders.at(refBinderMap.at(refName))->Bind(svcToBind, mServiceImpl);
    }

    // A fresh map on every call; nullptr when the component provides no service.
    cppmicroservices::InterfaceMapPtr GetInterfaceMap() override
    {
        return InterfaceMapMaker<InterfaceTuple>::Make(mServiceImpl);
    }

    bool DoesModifiedMethodExist() override { return HasModified<T>::value; }

    virtual std::shared_ptr<T> GetInstance() const { return mServiceImpl; }

    std::shared_ptr<ComponentContext> mContext;
    std::shared_ptr<T> mServiceImpl;
    std::vector<std::shared_ptr<Binder<T>>> refBinders;
    std::map<std::string, std::size_t> refBinderMap;
};

// CtorInjectedRefs lists the injected parameter types in constructor order; staticRefNames must
// give the reference names in that same order.
template <class T, class InterfaceTuple = std::tuple<>, class... CtorInjectedRefs>
class ComponentInstanceImpl final : public ComponentInstanceImplBase<T, InterfaceTuple>
{
public:
    ComponentInstanceImpl(
        std::array<std::string, sizeof...(CtorInjectedRefs)> const staticRefNames = {},
        std::vector<std::shared_ptr<Binder<T>>> const& binders = {})
        : ComponentInstanceImplBase<T, InterfaceTuple>(binders), staticRefNames(staticRefNames)
    {
    }

    ~ComponentInstanceImpl() override = default;

    void CreateInstance(std::shared_ptr<ComponentContext> const& ctxt) override
    {
        // Stored before construction: if a constructor or lookup throws on the first call,
        // mServiceImpl stays null, which is the case Activate and Deactivate test for.
        this->mContext = ctxt;
        this->mServiceImpl = Construct(ctxt, std::index_sequence_for<CtorInjectedRefs...>{});
    }

private:
    // Is numbers the injected references, pairing each type with its name: two references expand
    // to lookups of staticRefNames[0] and staticRefNames[1].
    template <std::size_t... Is>
    std::shared_ptr<T> Construct(std::shared_ptr<ComponentContext> const& ctxt,
                                 std::index_sequence<Is...>)
    {
        using PropsPtr = std::shared_ptr<cppmicroservices::AnyMap>;
        if constexpr (sizeof...(CtorInjectedRefs) == 0)
        {
            // A properties constructor wins over a default constructor.
            if constexpr (std::is_constructible_v<T, PropsPtr const&>)
            {
                return std::make_shared<T>(MakeProperties(ctxt));
            }
            else if constexpr (std::is_default_constructible_v<T>)
            {
                return std::make_shared<T>();
            }
            else
            {
                static_assert(AlwaysFalse<T>,
                              "A component needs a default constructor or a constructor taking "
                              "std::shared_ptr<cppmicroservices::AnyMap> const&");
                return nullptr;
            }
        }
        else
        {
            // Both tests offer const lvalues, so a constructor taking a non-const or rvalue
            // reference does not count.
            constexpr bool withRefs = std::is_constructible_v<T, CtorInjectedRefs const&...>;
            constexpr bool withPropsAndRefs =
                std::is_constructible_v<T, PropsPtr const&, CtorInjectedRefs const&...>;
            static_assert(!(withRefs && withPropsAndRefs),
                          "A component with injected references must provide exactly one of the "
                          "constructors (refs...) and (properties, refs...)");
            if constexpr (withPropsAndRefs)
            {
                // The references are looked up before the properties are read: a braced list
                // is evaluated left to right, function arguments are not.
                std::tuple<CtorInjectedRefs...> const refs{
                    InjectedReference<CtorInjectedRefs>::Locate(*ctxt, staticRefNames[Is])...};
                PropsPtr const props = MakeProperties(ctxt);
                return std::apply([&props](CtorInjectedRefs const&... ref)
                                  { return std::make_shared<T>(props, ref...); },
                                  refs);
            }
            else if constexpr (withRefs)
            {
                // These lookups are function arguments, so their order among themselves is
                // unspecified.
                return std::make_shared<T>(
                    InjectedReference<CtorInjectedRefs>::Locate(*ctxt, staticRefNames[Is])...);
            }
            else
            {
                static_assert(
                    AlwaysFalse<T>,
                    "A component with injected references needs a constructor taking "
                    "them, optionally preceded by std::shared_ptr<cppmicroservices::AnyMap> "
                    "const&");
                return nullptr;
            }
        }
    }

    // Built from the context's std::unordered_map, so the map type is UNORDERED_MAP.
    static std::shared_ptr<cppmicroservices::AnyMap>
    MakeProperties(std::shared_ptr<ComponentContext> const& ctxt)
    {
        return std::make_shared<cppmicroservices::AnyMap>(ctxt->GetProperties());
    }

    std::array<std::string, sizeof...(CtorInjectedRefs)> const staticRefNames;
};

} // namespace cppmicroservices::service::component::detail

#endif // CPPMICROSERVICES_SERVICECOMPONENT_DETAIL_COMPONENTINSTANCEIMPL_HPP
