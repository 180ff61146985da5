// Test bundle for reference kinds: one component per policy, option and cardinality, written as
// the code generator writes them. Each journals, under its component name, its constructor with
// what was injected, Bind/Unbind with what was bound, Activate, Deactivate and its destructor.
#include "DsRefs.h"
#include "DsRefsJournal.h"

#include "cppmicroservices/BundleInitialization.h"
#include "cppmicroservices/servicecomponent/ComponentContext.hpp"
#include "cppmicroservices/servicecomponent/detail/ComponentInstanceImpl.hpp"

#include <memory>
#include <string>
#include <vector>

// Defines the bundle context storage of this library that the framework fills in; it belongs in
// exactly one source file of a bundle.
CPPMICROSERVICES_INITIALIZE_BUNDLE

namespace dsrefs
{
using ComponentContextPtr = std::shared_ptr<cppmicroservices::service::component::ComponentContext>;
using PropertiesPtr = std::shared_ptr<cppmicroservices::AnyMap>;

// A missing service is written as "null", so an optional reference with nothing to inject shows as
// "ctor(null)" rather than crashing on the Name call.
template <class R>
std::string Describe(std::shared_ptr<R> const& service)
{
    return service ? service->Name() : "null";
}

/// What every component journals; the journal name is the component name.
class Component : public Provided, public Self
{
public:
    // Both the lookup and the cast throw when "component.name" is absent or not a string, so such
    // a component fails before it journals anything.
    explicit Component(PropertiesPtr const& props)
        : name(cppmicroservices::any_cast<std::string>(props->at("component.name")))
    {
    }
    ~Component() override { Record(name, "dtor"); }
    std::string Name() const override { return name; }
    // Not virtual: SelfDisabling hides this pair with its own versions and calls these explicitly
    // to journal.
    void Activate(ComponentContextPtr const&) { Record(name, "Activate"); }
    void Deactivate(ComponentContextPtr const&) { Record(name, "Deactivate"); }

protected:
    // Set in the base, so it is ready when a derived constructor body records its entry and still
    // alive when the destructor above records "dtor".
    std::string const name;
};

/// A static unary reference, injected into the constructor.
class StaticUnary final : public Component
{
public:
    StaticUnary(PropertiesPtr const& props, std::shared_ptr<Dep> const& dep) : Component(props)
    {
        Record(name, "ctor(" + Describe(dep) + ")");
    }
};

/// A static multiple reference, injected as a vector, best first.
class StaticMultiple final : public Component
{
public:
    // With services named a and b the entry is "ctor([a,b])"; with none it is "ctor([])". The
    // order of the vector is kept, so the journal shows the ranking the runtime injected.
    StaticMultiple(PropertiesPtr const& props, std::vector<std::shared_ptr<Dep>> const& deps)
        : Component(props)
    {
        std::string list;
        for (auto const& d : deps)
        {
            list += (list.empty() ? "" : ",") + Describe(d);
        }
        Record(name, "ctor([" + list + "])");
    }
};

/// A dynamic reference named "Dep" of interface R, bound through BindDep and UnbindDep.
template <class R>
class Dynamic final : public Component
{
public:
    // Nothing is injected here, so the entry is a bare "ctor"; services show up only through the
    // Bind and Unbind entries.
    explicit Dynamic(PropertiesPtr const& props) : Component(props) { Record(name, "ctor"); }
    void BindDep(std::shared_ptr<R> const& service)
    {
        Record(name, "Bind(" + Describe(service) + ")");
    }
    void UnbindDep(std::shared_ptr<R> const& service)
    {
        Record(name, "Unbind(" + Describe(service) + ")");
    }
};

/// A dynamic reference "Dep" like Dynamic's, whose Bind or Unbind disables its own component
/// when the entry it journals is its property "disableAt"; only while active, and once.
class SelfDisabling final : public Component
{
public:
    // "disableAt" must be present and a string, or the constructor throws. It is compared with the
    // whole entry text, for example "Bind(a)" or "Unbind(a)", so it names both the call and the
    // service.
    explicit SelfDisabling(PropertiesPtr const& props)
        : Component(props),
          disableAt(cppmicroservices::any_cast<std::string>(props->at("disableAt")))
    {
        Record(name, "ctor");
    }
    void Activate(ComponentContextPtr const& ctx)
    {
        // A stored context is what marks the component as active. Binds that come before Activate
        // find it null and are only journalled.
        context = ctx;
        Component::Activate(ctx);
    }
    void Deactivate(ComponentContextPtr const& ctx)
    {
        // Dropped first, so that an Unbind arriving after Deactivate can no longer disable the
        // component.
        context.reset();
        Component::Deactivate(ctx);
    }
    void BindDep(std::shared_ptr<Dep> const& service) { Called("Bind(" + Describe(service) + ")"); }
    void UnbindDep(std::shared_ptr<Dep> const& service)
    {
        Called("Unbind(" + Describe(service) + ")");
    }

private:
    void Called(std::string const& entry)
    {
        // Journalled before the check, so the entry that triggers the disabling stands ahead of
        // the entries its teardown adds.
        Record(name, entry);
        if (entry == disableAt && context)
        {
            // Moved out first: the teardown this starts calls Deactivate and Unbind again.
            auto ctx = std::move(context);
            // The local ctx keeps the context alive during this call, while the emptied member
            // makes any nested Unbind journal and return without disabling a second time.
            ctx->DisableComponent(name);
        }
    }

    std::string const disableAt;
    // Null before Activate, after Deactivate and once the disabling has fired.
    ComponentContextPtr context;
};

namespace scd = cppmicroservices::service::component::detail;
using Interfaces = std::tuple<Provided, Self>;

// Builds the wrapper for a component with a static reference. Injected is the type of the
// constructor parameter after the properties: a single pointer for StaticUnary, a vector for
// StaticMultiple. "Dep" is the reference name that supplies it, and the binder list stays empty
// because the service arrives through the constructor only.
template <class T, class Injected>
scd::ComponentInstance* NewInjected()
{
    std::vector<std::shared_ptr<scd::Binder<T>>> binders;
    // With nothrow, a failed allocation of the wrapper gives the caller null instead of an
    // exception through the C entry point.
    return new (std::nothrow)
        scd::ComponentInstanceImpl<T, Interfaces, Injected>({{"Dep"}}, binders);
}

/// `bound` false: as generated for a reference whose policy is not written "static" or
/// "dynamic", with neither injection nor binder.
template <class R>
scd::ComponentInstance* NewDynamic(bool bound = true)
{
    using T = Dynamic<R>;
    std::vector<std::shared_ptr<scd::Binder<T>>> binders;
    // Without a binder there is no route by which a service could reach the object, so the journal
    // of such a component holds no Bind or Unbind entry.
    if (bound)
    {
        // R has to be the interface that T's BindDep and UnbindDep take: Dep for most components,
        // Self for self_reference, which is also an interface every Component provides.
        binders.push_back(
            std::make_shared<scd::DynamicBinder<T, R>>("Dep", &T::BindDep, &T::UnbindDep));
    }
    return new (std::nothrow) scd::ComponentInstanceImpl<T, Interfaces>({{}}, binders);
}

// Serves both disable_at_bind and disable_at_unbind; the "disableAt" property alone decides which
// call triggers the disabling.
scd::ComponentInstance* NewSelfDisabling()
{
    using T = SelfDisabling;
    std::vector<std::shared_ptr<scd::Binder<T>>> binders{
        std::make_shared<scd::DynamicBinder<T, Dep>>("Dep", &T::BindDep, &T::UnbindDep)};
    return new (std::nothrow) scd::ComponentInstanceImpl<T, Interfaces>({{}}, binders);
}
} // namespace dsrefs

namespace scd = cppmicroservices::service::component::detail;

// Makes the pair of C entry points for one component, such as NewInstance_static_greedy_1_1 and
// DeleteInstance_static_greedy_1_1. C linkage keeps the names unmangled so they can be looked up
// by text. Deleting here keeps new and delete within the same library. The make argument must be
// wrapped in parentheses, since the comma between template arguments would otherwise split it into
// two macro arguments.
#define DSREFS_COMPONENT(name, make)                                                               \
    extern "C" US_ABI_EXPORT scd::ComponentInstance* NewInstance_##name()                          \
    {                                                                                              \
        return make;                                                                               \
    }                                                                                              \
    extern "C" US_ABI_EXPORT void DeleteInstance_##name(scd::ComponentInstance* instance)          \
    {                                                                                              \
        delete instance;                                                                           \
    }

using UnaryDep = std::shared_ptr<dsrefs::Dep>;
using MultipleDep = std::vector<std::shared_ptr<dsrefs::Dep>>;

// Components that differ only in reluctant or greedy, or in 0 or 1 as lower bound, share one
// class, so their behaviour differs through their manifest entries and not through this code.
// Static references ending in n need the vector form, while dynamic ones use the same class for
// every cardinality because services are bound one call at a time.
DSREFS_COMPONENT(static_reluctant_1_1, (dsrefs::NewInjected<dsrefs::StaticUnary, UnaryDep>()))
DSREFS_COMPONENT(static_greedy_1_1, (dsrefs::NewInjected<dsrefs::StaticUnary, UnaryDep>()))
DSREFS_COMPONENT(static_reluctant_0_1, (dsrefs::NewInjected<dsrefs::StaticUnary, UnaryDep>()))
DSREFS_COMPONENT(static_greedy_0_1, (dsrefs::NewInjected<dsrefs::StaticUnary, UnaryDep>()))
DSREFS_COMPONENT(static_reluctant_0_n, (dsrefs::NewInjected<dsrefs::StaticMultiple, MultipleDep>()))
DSREFS_COMPONENT(static_greedy_0_n, (dsrefs::NewInjected<dsrefs::StaticMultiple, MultipleDep>()))
DSREFS_COMPONENT(static_reluctant_1_n, (dsrefs::NewInjected<dsrefs::StaticMultiple, MultipleDep>()))
DSREFS_COMPONENT(static_greedy_1_n, (dsrefs::NewInjected<dsrefs::StaticMultiple, MultipleDep>()))
DSREFS_COMPONENT(dynamic_reluctant_1_1, (dsrefs::NewDynamic<dsrefs::Dep>()))
DSREFS_COMPONENT(dynamic_greedy_1_1, (dsrefs::NewDynamic<dsrefs::Dep>()))
DSREFS_COMPONENT(dynamic_reluctant_0_1, (dsrefs::NewDynamic<dsrefs::Dep>()))
DSREFS_COMPONENT(dynamic_greedy_0_1, (dsrefs::NewDynamic<dsrefs::Dep>()))
DSREFS_COMPONENT(dynamic_reluctant_0_n, (dsrefs::NewDynamic<dsrefs::Dep>()))
DSREFS_COMPONENT(dynamic_greedy_0_n, (dsrefs::NewDynamic<dsrefs::Dep>()))
DSREFS_COMPONENT(dynamic_reluctant_1_n, (dsrefs::NewDynamic<dsrefs::Dep>()))
DSREFS_COMPONENT(dynamic_greedy_1_n, (dsrefs::NewDynamic<dsrefs::Dep>()))
DSREFS_COMPONENT(target_static_greedy_1_n,
                 (dsrefs::NewInjected<dsrefs::StaticMultiple, MultipleDep>()))
DSREFS_COMPONENT(case_Static_policy, (dsrefs::NewDynamic<dsrefs::Dep>(false)))
DSREFS_COMPONENT(case_Reluctant_option, (dsrefs::NewInjected<dsrefs::StaticUnary, UnaryDep>()))
DSREFS_COMPONENT(immediate_service, (dsrefs::NewInjected<dsrefs::StaticUnary, UnaryDep>()))
DSREFS_COMPONENT(delayed_dynamic_greedy_0_1, (dsrefs::NewDynamic<dsrefs::Dep>()))
DSREFS_COMPONENT(self_reference, (dsrefs::NewDynamic<dsrefs::Self>()))
DSREFS_COMPONENT(disable_at_bind, (dsrefs::NewSelfDisabling()))
DSREFS_COMPONENT(disable_at_unbind, (dsrefs::NewSelfDisabling()))
