// The component-instance template that generated bundle code instantiates: how it constructs
// the component, which lifecycle members it finds, and the interface map it hands out.

#include "cppmicroservices/servicecomponent/UserDefinedMethodVerification.hpp"
#include "cppmicroservices/servicecomponent/detail/ComponentInstanceImpl.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace sc = cppmicroservices::service::component;
namespace scd = cppmicroservices::service::component::detail;
using cppmicroservices::Any;
using cppmicroservices::any_cast;
using cppmicroservices::AnyMap;

namespace test
{
// These types sit in a named namespace because their qualified names matter: the tests expect the
// interface map key "test::Counter" and the reference type "test::Dependency".
struct Greeter
{
    virtual ~Greeter() = default;
    virtual std::string Greet() = 0;
};
struct Counter
{
    virtual ~Counter() = default;
    virtual int Count() = 0;
};
// The id tells instances apart, so a test can see which bound service reached the component.
struct Dependency
{
    int id = 0;
};
} // namespace test

namespace
{

// A context with fixed properties and one bound service per reference name.
class FakeContext final : public sc::ComponentContext
{
public:
    std::unordered_map<std::string, Any> properties{{"mode", std::string("vela")}};
    // The order of a list matters: its first entry is what a lookup of a single service returns.
    std::map<std::string, std::vector<std::shared_ptr<test::Dependency>>> bound;
    // What the instance asked of the context, in order.
    mutable std::vector<std::string> asked;

    // Hands out a copy, so a later change to properties is seen only by a caller that asks again.
    std::unordered_map<std::string, Any> GetProperties() const override
    {
        asked.push_back("properties");
        return properties;
    }
    cppmicroservices::BundleContext GetBundleContext() const override { return {}; }
    cppmicroservices::Bundle GetUsingBundle() const override { return {}; }
    void EnableComponent(std::string const&) override {}
    void DisableComponent(std::string const&) override {}
    cppmicroservices::ServiceReferenceBase GetServiceReference() const override
    {
        return cppmicroservices::ServiceReferenceU();
    }

protected:
    // Goes through LocateServices, so a single lookup is also noted once in asked. A name with
    // nothing bound gives null.
    std::shared_ptr<void> LocateService(std::string const& name,
                                        std::string const& type) const override
    {
        auto all = LocateServices(name, type);
        return all.empty() ? nullptr : all.front();
    }
    // A lookup by service reference finds nothing here and leaves no note in asked.
    std::shared_ptr<void>
    LocateService(std::string const&, cppmicroservices::ServiceReferenceBase const&) const override
    {
        return nullptr;
    }
    std::vector<std::shared_ptr<void>> LocateServices(std::string const& name,
                                                      std::string const& type) const override
    {
        // Noted before the name and type are checked, so a lookup that finds nothing shows up too.
        asked.push_back("locate " + name);
        std::vector<std::shared_ptr<void>> out;
        auto it = bound.find(name);
        if (type == us_service_interface_iid<test::Dependency>() && it != bound.end())
        {
            // Each pointer is converted to shared_ptr<void> and still shares ownership of its
            // Dependency; the order of the list is kept.
            out.assign(it->second.begin(), it->second.end());
        }
        return out;
    }
};

struct Journal
{
    std::vector<std::string> calls;
};
// Global because the template constructs the components itself, which leaves a test no way to hand
// them a journal. It outlives each test, so the fixture has to clear it.
Journal journal;

// Has no Modified, so the tests can show what the instance does when that member is absent.
struct DefaultOnly : test::Greeter
{
    DefaultOnly() { journal.calls.push_back("default"); }
    std::string Greet() override { return "default"; }
    void Activate(std::shared_ptr<sc::ComponentContext> const&)
    {
        journal.calls.push_back("activate");
    }
    void Deactivate(std::shared_ptr<sc::ComponentContext> const&)
    {
        journal.calls.push_back("deactivate");
    }
};

// Offers both constructors, and each one notes its own name, so the journal shows which of them
// the template chose.
struct PropsAndDefault : test::Greeter, test::Counter
{
    PropsAndDefault() { journal.calls.push_back("default"); }
    explicit PropsAndDefault(std::shared_ptr<AnyMap> const& p) : props(p)
    {
        journal.calls.push_back("props");
    }
    // Relies on the properties constructor having run: after the default one props is null and
    // must not be dereferenced.
    std::string Greet() override { return any_cast<std::string>(props->at("mode")); }
    int Count() override { return 1; }
    // Wrong signatures: ignored rather than called.
    int Activate(std::shared_ptr<sc::ComponentContext> const&) { return 1; }
    void Deactivate() {}
    std::shared_ptr<AnyMap> props;
};

// The constructor takes references only, without properties: first a single service, then a list
// of them.
struct WithRefs
{
    WithRefs(std::shared_ptr<test::Dependency> const& one,
             std::vector<std::shared_ptr<test::Dependency>> const& many)
        : one(one), many(many)
    {
    }
    std::shared_ptr<test::Dependency> one;
    std::vector<std::shared_ptr<test::Dependency>> many;
};

// The constructor takes the properties first and the references after them. Neither it nor the
// bind methods write to the journal, so a "modified" entry stands there alone.
struct WithPropsAndRefs : test::Greeter
{
    WithPropsAndRefs(std::shared_ptr<AnyMap> const& p, std::shared_ptr<test::Dependency> const& d)
        : props(p), dep(d)
    {
    }
    std::string Greet() override { return "refs"; }
    void Modified(std::shared_ptr<sc::ComponentContext> const&, std::shared_ptr<AnyMap> const& p)
    {
        // The whole map is replaced, so a reference into the old map does not outlive this call
        // unless someone else holds that map.
        props = p;
        journal.calls.push_back("modified");
    }
    void BindDep(std::shared_ptr<test::Dependency> const& d)
    {
        bindings.push_back("bind " + Id(d));
    }
    void UnbindDep(std::shared_ptr<test::Dependency> const& d)
    {
        bindings.push_back("unbind " + Id(d));
    }
    // Accepts null because BindReferences passes null on for a reference that has nothing bound.
    static std::string Id(std::shared_ptr<test::Dependency> const& d)
    {
        return d ? std::to_string(d->id) : "null";
    }
    std::shared_ptr<AnyMap> props;
    std::shared_ptr<test::Dependency> dep;
    // Kept in the component rather than the global journal, so binding calls can be checked apart
    // from lifecycle calls.
    std::vector<std::string> bindings;
};

class ComponentInstanceImplTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only the journal needs clearing: GoogleTest builds a new fixture object, and with it a
        // new context, for each test.
        journal.calls.clear();
        // The ids differ across both names, so an expected 7 can only come from "Dep", and 1 or 2
        // only from "Deps".
        context->bound["Dep"] = {std::make_shared<test::Dependency>(test::Dependency{7})};
        context->bound["Deps"] = {std::make_shared<test::Dependency>(test::Dependency{1}),
                                  std::make_shared<test::Dependency>(test::Dependency{2})};
    }

    std::shared_ptr<FakeContext> context = std::make_shared<FakeContext>();
};

TEST_F(ComponentInstanceImplTest, DefaultConstructorAndLifecycleMembers)
{
    scd::ComponentInstanceImpl<DefaultOnly, std::tuple<test::Greeter>> instance;
    instance.CreateInstance(context);
    // No binders were given, so this call and UnbindReferences below have nothing to bind or
    // unbind.
    instance.BindReferences(context);
    instance.Activate();
    instance.Modified();
    instance.Deactivate();
    instance.UnbindReferences();
    // Six calls on the instance leave three entries: binding and unbinding have no binders to go
    // through, and Modified finds no such member in DefaultOnly.
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"default", "activate", "deactivate"}));
    EXPECT_FALSE(instance.DoesModifiedMethodExist());
    EXPECT_EQ(instance.GetInstance()->Greet(), "default");
}

TEST_F(ComponentInstanceImplTest, PropertiesConstructorWinsAndItsMapIsCaseSensitive)
{
    scd::ComponentInstanceImpl<PropsAndDefault, std::tuple<test::Greeter, test::Counter>> instance;
    instance.CreateInstance(context);
    instance.Activate();
    instance.Deactivate();
    // The single entry shows that the properties constructor was preferred although a default one
    // exists. The class's Activate and Deactivate write nothing, so this line says nothing about
    // them.
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"props"}));
    auto const& props = *instance.GetInstance()->props;
    EXPECT_EQ(props.GetType(), AnyMap::UNORDERED_MAP);
    EXPECT_EQ(any_cast<std::string>(props.at("mode")), "vela");
    // The key "mode" is there, but "Mode" is not found; a map that ignores case would return
    // "vela" here.
    EXPECT_THROW(props.at("Mode"), std::out_of_range);

    cppmicroservices::InterfaceMapPtr map = instance.GetInterfaceMap();
    ASSERT_NE(map, nullptr);
    // One entry for each interface in the tuple, Greeter and Counter, both served by the same
    // component object.
    EXPECT_EQ(map->size(), 2u);
    auto greeter = cppmicroservices::ExtractInterface<test::Greeter>(map);
    ASSERT_NE(greeter, nullptr);
    EXPECT_EQ(greeter->Greet(), "vela");
    EXPECT_EQ(map->count("test::Counter"), 1u);
    EXPECT_NE(instance.GetInterfaceMap(), map); // a fresh map each time
}

TEST_F(ComponentInstanceImplTest, NoInterfacesMeansNoMap)
{
    scd::ComponentInstanceImpl<DefaultOnly> instance;
    // The component is created first, so the null map below comes from the empty interface list
    // and not from a missing component.
    instance.CreateInstance(context);
    EXPECT_EQ(instance.GetInterfaceMap(), nullptr);
}

TEST_F(ComponentInstanceImplTest, ConstructorInjectionOfSingleAndMultipleReferences)
{
    // Names and types are paired by position: "Dep" goes with the single pointer and "Deps" with
    // the vector, in the order of the constructor's parameters.
    scd::ComponentInstanceImpl<WithRefs, std::tuple<>, std::shared_ptr<test::Dependency>,
                               std::vector<std::shared_ptr<test::Dependency>>>
        instance({{"Dep", "Deps"}}, {});
    instance.CreateInstance(context);
    auto impl = instance.GetInstance();
    ASSERT_NE(impl->one, nullptr);
    EXPECT_EQ(impl->one->id, 7);
    ASSERT_EQ(impl->many.size(), 2u);
    // The second entry has id 2, so the list arrives in the order in which the context gave it.
    EXPECT_EQ(impl->many[1]->id, 2);
}

TEST_F(ComponentInstanceImplTest, PropertiesAndReferencesWithModifiedAndDynamicBinding)
{
    using Impl = WithPropsAndRefs;
    // The binders serve the calls by reference name further down; the service passed to the
    // constructor comes from the separate list of names given to the instance.
    std::vector<std::shared_ptr<scd::Binder<Impl>>> binders;
    binders.push_back(std::make_shared<scd::DynamicBinder<Impl, test::Dependency>>(
        "Dep", &Impl::BindDep, &Impl::UnbindDep));
    // A static binder has no bind or unbind method to call, which is why binding through it is
    // refused below.
    binders.push_back(std::make_shared<scd::StaticBinder<Impl, test::Dependency>>("Static"));
    scd::ComponentInstanceImpl<Impl, std::tuple<test::Greeter>, std::shared_ptr<test::Dependency>>
        instance({{"Dep"}}, binders);
    instance.CreateInstance(context);
    auto impl = instance.GetInstance();
    EXPECT_EQ(impl->dep->id, 7);
    EXPECT_EQ(any_cast<std::string>(impl->props->at("mode")), "vela");

    EXPECT_TRUE(instance.DoesModifiedMethodExist());
    // Changing the context alone does not reach the component, which holds its own map. Modified
    // reads the properties again and passes them on as a new map.
    context->properties["mode"] = std::string("changed");
    instance.Modified();
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"modified"}));
    EXPECT_EQ(any_cast<std::string>(impl->props->at("mode")), "changed");

    auto other = std::make_shared<test::Dependency>(test::Dependency{9});
    instance.InvokeBindMethod("Dep", other);
    instance.InvokeUnbindMethod("Dep", other);
    // There is no "bind 7", since BindReferences was not called: the Dependency with id 7 came in
    // through the constructor only.
    EXPECT_EQ(impl->bindings, (std::vector<std::string>{"bind 9", "unbind 9"}));
    // Three refusals with two exception types: an unknown name gives out_of_range, while a null
    // service and a static reference, even with a valid service, give runtime_error.
    EXPECT_THROW(instance.InvokeBindMethod("Unknown", other), std::out_of_range);
    EXPECT_THROW(instance.InvokeBindMethod("Dep", nullptr), std::runtime_error);
    EXPECT_THROW(instance.InvokeBindMethod("Static", other), std::runtime_error);
    EXPECT_EQ(binders[1]->GetReferenceType(), "test::Dependency");
}

TEST_F(ComponentInstanceImplTest, ReferencesAreLookedUpBeforeThePropertiesAreRead)
{
    scd::ComponentInstanceImpl<WithPropsAndRefs, std::tuple<test::Greeter>,
                               std::shared_ptr<test::Dependency>>
        instance(std::array<std::string, 1>{"Dep"});
    instance.CreateInstance(context);
    // The whole list is compared, so this fails on a swapped order and also on a second lookup or
    // a second read of the properties.
    EXPECT_EQ(context->asked, (std::vector<std::string>{"locate Dep", "properties"}));
}

TEST_F(ComponentInstanceImplTest, LifecycleCallsWithoutACreatedComponentDoNothing)
{
    // CreateInstance is not called in this test, so neither instance has a component to call or a
    // context to read from.
    scd::ComponentInstanceImpl<DefaultOnly, std::tuple<test::Greeter>> plain;
    plain.Activate();
    plain.Deactivate();
    scd::ComponentInstanceImpl<WithPropsAndRefs, std::tuple<test::Greeter>,
                               std::shared_ptr<test::Dependency>>
        withModified(std::array<std::string, 1>{"Dep"});
    // WithPropsAndRefs does have a Modified, so what stops this call is the missing component, not
    // a missing member as with DefaultOnly.
    withModified.Modified();
    withModified.Activate();
    EXPECT_TRUE(journal.calls.empty());
    EXPECT_TRUE(context->asked.empty());
    EXPECT_EQ(plain.GetInstance(), nullptr);
}

TEST_F(ComponentInstanceImplTest, BindReferencesUsesTheBestBoundServiceOrNull)
{
    using Impl = WithPropsAndRefs;
    // The order of this list sets the order of the calls. "Nothing" is a name the context does not
    // know, and "Deps" has two services, of which only the first, id 1, is bound.
    std::vector<std::shared_ptr<scd::Binder<Impl>>> binders{
        std::make_shared<scd::DynamicBinder<Impl, test::Dependency>>("Dep", &Impl::BindDep,
                                                                     &Impl::UnbindDep),
        std::make_shared<scd::DynamicBinder<Impl, test::Dependency>>("Nothing", &Impl::BindDep,
                                                                     &Impl::UnbindDep),
        std::make_shared<scd::DynamicBinder<Impl, test::Dependency>>("Deps", &Impl::BindDep,
                                                                     &Impl::UnbindDep)};
    scd::ComponentInstanceImpl<Impl, std::tuple<test::Greeter>, std::shared_ptr<test::Dependency>>
        instance({{"Dep"}}, binders);
    instance.CreateInstance(context);
    instance.BindReferences(context);
    // Unbinding goes through the binders in the same order as binding, not in reverse, as the
    // expected list shows.
    instance.UnbindReferences();
    // Each binder goes through LocateService: a reference with nothing bound is bound and
    // unbound with nullptr, one with several bound services with the best of them.
    EXPECT_EQ(instance.GetInstance()->bindings,
              (std::vector<std::string>{"bind 7", "bind null", "bind 1", "unbind 7", "unbind null",
                                        "unbind 1"}));
}

// What UserDefinedMethodVerification checks: that the members can be called with a context (and
// properties), whatever they return; a wrong parameter list does not count.
static_assert(sc::has_activate_method<DefaultOnly>::value);
static_assert(sc::has_deactivate_method<DefaultOnly>::value);
static_assert(!sc::has_modified_method<DefaultOnly>::value);
// Its Activate returns int and still counts, because only the parameters are looked at.
static_assert(sc::has_activate_method<PropsAndDefault>::value);
// Its Deactivate takes no context, so it cannot be called the way the check requires.
static_assert(!sc::has_deactivate_method<PropsAndDefault>::value);
// Modified is checked with two arguments, the context and the property map.
static_assert(sc::has_modified_method<WithPropsAndRefs>::value);
static_assert(!sc::has_activate_method<WithRefs>::value);

// A component that has its lifecycle members checked where it is compiled.
struct Verified final : test::Greeter, sc::UserDefinedMethodVerification<Verified>
{
    std::string Greet() override { return "verified"; }
    void Activate(std::shared_ptr<sc::ComponentContext> const&)
    {
        journal.calls.push_back("activate");
    }
    void Deactivate(std::shared_ptr<sc::ComponentContext> const&)
    {
        journal.calls.push_back("deactivate");
    }
    void Modified(std::shared_ptr<sc::ComponentContext> const&, std::shared_ptr<AnyMap> const&)
    {
        journal.calls.push_back("modified");
    }
};

// The additional base class must not get in the way of construction or of finding the members: all
// three lifecycle calls arrive, in the order they were made.
TEST_F(ComponentInstanceImplTest, AVerifiedComponentRunsAsAnyOther)
{
    scd::ComponentInstanceImpl<Verified, std::tuple<test::Greeter>> instance;
    instance.CreateInstance(context);
    instance.Activate();
    instance.Modified();
    instance.Deactivate();
    EXPECT_TRUE(instance.DoesModifiedMethodExist());
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"activate", "modified", "deactivate"}));
}

} // namespace
