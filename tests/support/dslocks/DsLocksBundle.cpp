// The lock-order test bundles: delayed components whose static references, injected into their
// constructors, make one component's activation reach another's (lock_b binds lock_a, in
// dslocks_bundle; cycle_p and cycle_q bind each other, in dscycle_bundle). Written as the code
// generator writes them; every entry point arrives at the test's rendezvous first, so that two
// threads can be lined up in the middle of two activations.
#include "DsLocks.h"
#include "Rendezvous.h"

#include "cppmicroservices/BundleInitialization.h"
#include "cppmicroservices/servicecomponent/detail/ComponentInstanceImpl.hpp"

#include <array>
#include <memory>
#include <string>
#include <vector>

CPPMICROSERVICES_INITIALIZE_BUNDLE

namespace
{
using PropertiesPtr = std::shared_ptr<cppmicroservices::AnyMap>;
using NodePtr = std::shared_ptr<dslocks::Node>;

std::string NameOf(NodePtr const& node)
{
    return node ? node->Name() : "-";
}

class Component : public dslocks::Node
{
public:
    Component(PropertiesPtr const& props, std::string bound)
        : name(cppmicroservices::any_cast<std::string>(props->at("name"))), bound(std::move(bound))
    {
    }
    std::string Name() const override { return name; }
    std::string Bound() const override { return bound; }

private:
    std::string const name;
    std::string const bound;
};

class OneRef final : public Component
{
public:
    OneRef(PropertiesPtr const& props, NodePtr const& first) : Component(props, NameOf(first)) {}
};

class TwoRefs final : public Component
{
public:
    TwoRefs(PropertiesPtr const& props, NodePtr const& first, NodePtr const& second)
        : Component(props, NameOf(first) + "," + NameOf(second))
    {
    }
};

namespace scd = cppmicroservices::service::component::detail;

template <class T, class... Injected>
scd::ComponentInstance* New(std::array<std::string, sizeof...(Injected)> const& names)
{
    std::vector<std::shared_ptr<scd::Binder<T>>> binders;
    return new (std::nothrow)
        scd::ComponentInstanceImpl<T, std::tuple<dslocks::Node>, Injected...>(names, binders);
}
} // namespace

#define DSLOCKS_COMPONENT(name, make)                                                              \
    extern "C" US_ABI_EXPORT scd::ComponentInstance* NewInstance_##name()                          \
    {                                                                                              \
        dslocks::Arrive(#name);                                                                    \
        return make;                                                                               \
    }                                                                                              \
    extern "C" US_ABI_EXPORT void DeleteInstance_##name(scd::ComponentInstance* instance)          \
    {                                                                                              \
        delete instance;                                                                           \
    }

DSLOCKS_COMPONENT(lock_a, (New<OneRef, NodePtr>({{"First"}})))
DSLOCKS_COMPONENT(lock_b, (New<TwoRefs, NodePtr, NodePtr>({{"First", "Second"}})))
DSLOCKS_COMPONENT(cycle_p, (New<OneRef, NodePtr>({{"First"}})))
DSLOCKS_COMPONENT(cycle_q, (New<OneRef, NodePtr>({{"First"}})))
