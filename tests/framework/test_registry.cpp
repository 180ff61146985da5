// Service registry: registration properties, ranking order, filters, factories, listeners,
// lifetimes and concurrent use.
#include "StartedFramework.h"

#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/Constants.h"
#include "cppmicroservices/Framework.h"
#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/FrameworkFactory.h"
#include "cppmicroservices/PrototypeServiceFactory.h"
#include "cppmicroservices/ServiceEvent.h"
#include "cppmicroservices/ServiceFactory.h"
#include "cppmicroservices/ServiceObjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace
{
using namespace cppmicroservices;

// The number lets a test tell which object it was given, where comparing pointers would not do.
struct Foo
{
    virtual ~Foo() = default;
    virtual int Value() = 0;
};

// A second interface without functions of its own, for services registered under two classes and
// for a factory that answers with the wrong one.
struct Bar
{
    virtual ~Bar() = default;
};

// The two bases are separate subobjects at different addresses, so a Foo pointer and a Bar pointer
// to one FooImpl differ when seen as void pointers. The test of untyped references depends on
// this.
struct FooImpl : Foo, Bar
{
    explicit FooImpl(int v = 0) : v(v) {}
    int Value() override { return v; }
    int v;
};

class RegistryTest : public velatest::StartedFrameworkTest
{
protected:
    // Each call registers a new object, so services registered with equal values are still
    // different services.
    ServiceRegistration<Foo> RegisterFoo(int v, ServiceProperties props = {})
    {
        return context.RegisterService<Foo>(std::make_shared<FooImpl>(v), props);
    }
};

TEST_F(RegistryTest, FrameworkAddsObjectclassIdAndScopeOnlyWhenMissing)
{
    auto reg = RegisterFoo(1, {{"mode", std::string("vela")}});
    auto ref = reg.GetReference();
    ASSERT_TRUE(ref);
    EXPECT_EQ(any_cast<std::vector<std::string>>(ref.GetProperty(Constants::OBJECTCLASS)),
              std::vector<std::string>{us_service_interface_iid<Foo>()});
    // any_cast throws on any type but the stored one, so these lines check the property's type
    // too: the id is a long, not an int.
    EXPECT_GE(any_cast<long>(ref.GetProperty(Constants::SERVICE_ID)), 1L);
    EXPECT_EQ(any_cast<std::string>(ref.GetProperty(Constants::SERVICE_SCOPE)),
              Constants::SCOPE_SINGLETON);
    // Lookup ignores key case, the stored spelling is kept.
    EXPECT_EQ(any_cast<std::string>(ref.GetProperty("MODE")), "vela");
    // GetProperty would find the key in any case, so the spelling is checked in the list of keys.
    auto keys = ref.GetPropertyKeys();
    EXPECT_NE(std::find(keys.begin(), keys.end(), "mode"), keys.end());
}

TEST_F(RegistryTest, UserScopeIsKeptAndSetPropertiesCannotChangeIt)
{
    // The object is a plain one, not a factory, yet the scope the caller names is kept and not
    // corrected to singleton.
    auto reg = RegisterFoo(1, {{Constants::SERVICE_SCOPE, std::string("bundle")}});
    auto ref = reg.GetReference();
    long id = any_cast<long>(ref.GetProperty(Constants::SERVICE_ID));
    EXPECT_EQ(any_cast<std::string>(ref.GetProperty(Constants::SERVICE_SCOPE)), "bundle");
    // The id and the scope given here are ignored without an error, while "extra" in the same call
    // takes effect. 99L has the right type for an id, so it is turned down for its key and not for
    // its type.
    reg.SetProperties({{Constants::SERVICE_SCOPE, std::string("prototype")},
                       {Constants::SERVICE_ID, 99L},
                       {"extra", 1}});
    EXPECT_EQ(any_cast<std::string>(ref.GetProperty(Constants::SERVICE_SCOPE)), "bundle");
    EXPECT_EQ(any_cast<long>(ref.GetProperty(Constants::SERVICE_ID)), id);
    EXPECT_EQ(any_cast<int>(ref.GetProperty("extra")), 1);
}

// Ids grow in the order of registration, so of the two services ranked 0 the one registered first
// has the lower id and comes first. The list is therefore high, low, sameAsLow.
TEST_F(RegistryTest, RankingDecidesThenLowerIdWins)
{
    auto low = RegisterFoo(1, {{Constants::SERVICE_RANKING, 0}});
    auto high = RegisterFoo(2, {{Constants::SERVICE_RANKING, 5}});
    auto sameAsLow = RegisterFoo(3, {{Constants::SERVICE_RANKING, 0}});

    auto best = context.GetServiceReference<Foo>();
    EXPECT_EQ(best, high.GetReference());
    auto refs = context.GetServiceReferences<Foo>();
    ASSERT_EQ(refs.size(), 3u);
    EXPECT_EQ(refs[0], high.GetReference());
    EXPECT_EQ(refs[1], low.GetReference());
    EXPECT_EQ(refs[2], sameAsLow.GetReference());
    // The order of references runs opposite to the order of the list: the better service compares
    // greater, so the largest reference is the one the list starts with.
    EXPECT_EQ(*std::max_element(refs.begin(), refs.end()), high.GetReference());
    EXPECT_TRUE(sameAsLow.GetReference() < low.GetReference());

    // With the best one gone, the tie between the two services ranked 0 is decided by their ids.
    high.Unregister();
    EXPECT_EQ(context.GetServiceReference<Foo>(), low.GetReference());
}

TEST_F(RegistryTest, RejectsBadRegistrations)
{
    // The property map itself can hold "mode" and "Mode" side by side. They collide only at
    // registration, where keys are compared without case.
    EXPECT_THROW(RegisterFoo(1, {{"mode", std::string("a")}, {"Mode", std::string("b")}}),
                 std::runtime_error);
    // Four ways to offer no object: a null pointer, a null map, an empty map, and a map whose one
    // entry is null. Each is refused with the same exception type.
    EXPECT_THROW(context.RegisterService<Foo>(std::shared_ptr<FooImpl>()), std::invalid_argument);
    EXPECT_THROW((void)context.RegisterService(InterfaceMapConstPtr()), std::invalid_argument);
    EXPECT_THROW((void)context.RegisterService(std::make_shared<InterfaceMap>()),
                 std::invalid_argument);
    auto nullEntry = std::make_shared<InterfaceMap>();
    (*nullEntry)["Foo"] = nullptr;
    EXPECT_THROW((void)context.RegisterService(nullEntry), std::invalid_argument);
    // EXPECT_THROW cannot look at the message, so this case is caught by hand.
    try
    {
        RegisterFoo(1, {{"mode", std::string("a")}, {"MODE", std::string("b")}});
        FAIL() << "case variants accepted";
    }
    catch (std::runtime_error const& e)
    {
        EXPECT_NE(std::string(e.what()).find("Properties contain case variants of the key"),
                  std::string::npos);
    }
    // None of the refused registrations may leave a service behind.
    EXPECT_FALSE(context.GetServiceReference<Foo>());
}

// A service.ranking of another type than int is kept as given (and ranks as 0).
TEST_F(RegistryTest, ARankingOfAnotherTypeIsKept)
{
    // 5L is a long, and any_cast<long> below would throw if the framework had converted it to the
    // int that a ranking normally is.
    auto reg = RegisterFoo(1, {{Constants::SERVICE_RANKING, 5L}});
    EXPECT_EQ(any_cast<long>(reg.GetReference().GetProperty(Constants::SERVICE_RANKING)), 5L);
    EXPECT_EQ(context.GetServiceReference<Foo>(), reg.GetReference());
}

TEST_F(RegistryTest, FiltersSelectServices)
{
    auto vela = RegisterFoo(1, {{"mode", std::string("vela")}, {"count", 3}});
    auto other = RegisterFoo(2, {{"mode", std::string("other")}});
    // Keys match in any case but values do not: "(MODE=vela)" finds one service and "(mode=VELA)"
    // none. A service without the key does not match a comparison, so "(count>=2)" finds only the
    // first service, whose count is 3.
    struct Case
    {
        std::string filter;
        std::size_t expected;
    } const cases[] = {
        {"(mode=vela)", 1},
        {"(MODE=vela)", 1},
        {"(mode=VELA)", 0},
        {"(objectclass=*Foo)", 2},
        {"(count>=2)", 1},
        {"(&(mode=*)(!(mode=vela)))", 1},
        {"(|(mode=vela)(mode=other))", 2},
        {"(missing=*)", 0},
    };
    for (auto const& c : cases)
    {
        EXPECT_EQ(context.GetServiceReferences<Foo>(c.filter).size(), c.expected) << c.filter;
    }
    // The closing parenthesis is missing. A filter that cannot be parsed throws and is not taken
    // as one that matches nothing.
    EXPECT_THROW(context.GetServiceReferences<Foo>("(mode=vela"), std::invalid_argument);
    // An empty class name asks for services of every class, so only the filter decides.
    EXPECT_EQ(context.GetServiceReferences("", "(mode=vela)").size(), 1u);
}

TEST_F(RegistryTest, UnregisteredServiceRules)
{
    auto reg = RegisterFoo(7);
    auto ref = reg.GetReference();
    // Taken before the service goes, so that the test can show below that the object outlasts its
    // registration.
    auto held = context.GetService(ref);
    ASSERT_TRUE(held);
    reg.Unregister();
    EXPECT_FALSE(ref);
    // A registration stays valid, unregistered, as in the library; only a default one is not.
    EXPECT_TRUE(reg);
    EXPECT_FALSE(ServiceRegistration<Foo>());
    // The registration still tests true, but whatever needs a registered service throws
    // logic_error. A lookup through the stale reference throws invalid_argument instead, as it
    // does through a reference that never named a service.
    EXPECT_THROW(reg.GetReference(), std::logic_error);
    EXPECT_THROW(context.GetService(ref), std::invalid_argument);
    EXPECT_THROW(context.GetService(ServiceReference<Foo>()), std::invalid_argument);
    // The object lives on with its holders; properties stay readable.
    EXPECT_EQ(held->Value(), 7);
    // Only the type is checked, which is enough to show that the property is still there: a
    // missing one would give an empty Any.
    EXPECT_TRUE(ref.GetProperty(Constants::SERVICE_ID).Type() == typeid(long));
    EXPECT_FALSE(ref.GetBundle());
    EXPECT_THROW(reg.Unregister(), std::logic_error);
    EXPECT_THROW(reg.SetProperties({}), std::logic_error);
    EXPECT_THROW(ServiceRegistration<Foo>().Unregister(), std::logic_error);
}

// The listener asks every question while the service is on its way out and stores each answer
// under the question's text. The answers are compared as one map afterwards, so a failure shows
// all of them together. Lookups must already miss the service, while the reference carried by the
// event must still reach it.
TEST_F(RegistryTest, WhileUnregisteringNoLookupFindsTheServiceButItsReferenceStillWorks)
{
    auto reg = RegisterFoo(7);
    auto const id =
        std::to_string(any_cast<long>(reg.GetReference().GetProperty(Constants::SERVICE_ID)));
    std::map<std::string, std::string> seen;
    // Kept outside the listener so that the same reference can be tried again after Unregister has
    // returned.
    ServiceReferenceU eventRef;
    auto token = context.AddServiceListener(
        [&](ServiceEvent const& e)
        {
            if (e.GetType() != ServiceEvent::SERVICE_UNREGISTERING)
            {
                return;
            }
            eventRef = e.GetServiceReference();
            ServiceReference<Foo> typed(eventRef);
            auto count = [](auto const& v) { return std::to_string(v.size()); };
            seen["bool(event reference)"] = eventRef ? "true" : "false";
            seen["GetServiceReferences(\"\", (service.id=N))"] = count(
                context.GetServiceReferences("", "(" + Constants::SERVICE_ID + "=" + id + ")"));
            seen["GetServiceReferences<Foo>()"] = count(context.GetServiceReferences<Foo>());
            seen["GetServiceReference<Foo>()"] =
                context.GetServiceReference<Foo>() ? "valid" : "invalid";
            auto registered = framework.GetRegisteredServices();
            seen["GetRegisteredServices() holds it"] =
                std::find(registered.begin(), registered.end(), eventRef) != registered.end()
                    ? "yes"
                    : "no";
            // Has to come before the first GetService below, which makes the bundle a user and
            // changes the answer from 0 to 1.
            seen["GetUsingBundles() before GetService"] = count(eventRef.GetUsingBundles());
            // The map must live past the next count: once the last pointer is released the bundle
            // is no longer a user.
            auto map = context.GetService(eventRef);
            seen["GetService(untyped)"] = map && map->size() == 1 ? "usable" : "null";
            seen["GetUsingBundles() after GetService"] = count(eventRef.GetUsingBundles());
            auto foo = context.GetService(typed);
            seen["GetService(typed)"] = foo ? std::to_string(foo->Value()) : "null";
            auto fromObjects = context.GetServiceObjects(typed).GetService();
            seen["GetServiceObjects(ref).GetService()"] =
                fromObjects ? std::to_string(fromObjects->Value()) : "null";
            seen["GetProperty(service.id)"] =
                eventRef.GetProperty(Constants::SERVICE_ID).ToStringNoExcept();
        });
    // Listeners run inside this call, so the answers are complete when it returns and no waiting
    // is needed.
    reg.Unregister();
    context.RemoveListener(std::move(token));

    // The lookups answer "0", "invalid" or "no", while the reference is valid and all three ways
    // to get the object through it work.
    std::map<std::string, std::string> const expected{
        {"bool(event reference)", "true"},
        {"GetServiceReferences(\"\", (service.id=N))", "0"},
        {"GetServiceReferences<Foo>()", "0"},
        {"GetServiceReference<Foo>()", "invalid"},
        {"GetRegisteredServices() holds it", "no"},
        {"GetUsingBundles() before GetService", "0"},
        {"GetService(untyped)", "usable"},
        {"GetUsingBundles() after GetService", "1"},
        {"GetService(typed)", "7"},
        {"GetServiceObjects(ref).GetService()", "7"},
        {"GetProperty(service.id)", id},
    };
    EXPECT_EQ(seen, expected);

    // Once Unregister has returned.
    ASSERT_TRUE(eventRef.GetProperty(Constants::SERVICE_ID).Type() == typeid(long));
    // The reference that was valid inside the listener is invalid now, and using it throws.
    EXPECT_FALSE(eventRef);
    EXPECT_THROW(context.GetService(eventRef), std::invalid_argument);
    try
    {
        reg.GetReference();
        FAIL() << "an unregistered registration handed out a reference";
    }
    catch (std::logic_error const& e)
    {
        EXPECT_STREQ(e.what(), "Service is unregistered");
    }
}

TEST_F(RegistryTest, TypedReferencesNarrowOrBecomeInvalid)
{
    auto impl = std::make_shared<FooImpl>(4);
    auto reg = context.RegisterService<Foo, Bar>(impl);
    // Starts from the Bar reference and drops its type, so that the step to Foo has to go by the
    // classes of the service and not by the interface asked for first.
    ServiceReferenceU any = reg.GetReference<Bar>();
    ServiceReference<Foo> foo(any);
    ASSERT_TRUE(foo);
    EXPECT_EQ(foo.GetInterfaceId(), us_service_interface_iid<Foo>());
    EXPECT_EQ(context.GetService(foo)->Value(), 4);
    // Through an untyped reference GetService returns the whole interface map, with an entry for
    // Foo and one for Bar, and not a single pointer.
    auto map = context.GetService(ServiceReferenceU(foo));
    ASSERT_TRUE(map);
    EXPECT_EQ(map->size(), 2u);

    // No service is registered under this type. Narrowing to it gives an invalid reference and
    // does not throw, so callers have to test the result.
    struct Unrelated
    {
    };
    ServiceReference<Unrelated> none(any);
    EXPECT_FALSE(none);

    auto service = context.GetService(foo);
    // The pointer that GetService handed out leads back to the reference it came from.
    EXPECT_EQ(ServiceReferenceFromService(service), foo);
}

TEST_F(RegistryTest, AnUntypedReferenceCarriesNoInterfaceId)
{
    auto impl = std::make_shared<FooImpl>(4);
    ServiceRegistration<Foo, Bar> reg = context.RegisterService<Foo, Bar>(impl);
    // The cast picks the base class's GetReference, which sets no interface. Called on the typed
    // registration, GetReference would give a reference to Foo, as the last check shows.
    ServiceReferenceBase untyped = static_cast<ServiceRegistrationBase const&>(reg).GetReference();
    EXPECT_EQ(untyped.GetInterfaceId(), "");
    auto objectclass =
        any_cast<std::vector<std::string>>(untyped.GetProperty(Constants::OBJECTCLASS));
    // The order of the classes in the property is not fixed, so both lists are sorted before they
    // are compared.
    std::sort(objectclass.begin(), objectclass.end());
    auto both =
        std::vector<std::string>{us_service_interface_iid<Foo>(), us_service_interface_iid<Bar>()};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(objectclass, both);

    // Either interface's object: which one is not fixed.
    std::shared_ptr<void> any = context.GetService(untyped);
    // The pointer has lost its type, and the two subobjects have different addresses, so it is
    // compared with each of them.
    EXPECT_TRUE(any.get() == static_cast<Foo*>(impl.get()) ||
                any.get() == static_cast<Bar*>(impl.get()));

    // Narrowing supplies the interface id that the untyped reference lacks, and with it GetService
    // returns the address of the Bar part.
    ServiceReference<Bar> narrowed(untyped);
    EXPECT_EQ(narrowed.GetInterfaceId(), us_service_interface_iid<Bar>());
    EXPECT_EQ(context.GetService(narrowed).get(), static_cast<Bar*>(impl.get()));
    EXPECT_EQ(reg.GetReference().GetInterfaceId(), us_service_interface_iid<Foo>())
        << "the typed reference is narrowed to the first interface";
}

// Other tests here count all services and expect exactly their own, which holds only because a
// started framework brings none.
TEST_F(RegistryTest, TheSystemBundleRegistersNoServiceOfItsOwn)
{
    EXPECT_TRUE(framework.GetRegisteredServices().empty());
    EXPECT_TRUE(context.GetServiceReferences("").empty());
}

// A factory whose behaviour is chosen by mode: "throw" fails, "wrong" answers with an interface
// the service was not registered under, and anything else makes a Foo. The two counters show how
// often the framework asked for an object and how often it gave one back.
class CountingFactory : public ServiceFactory
{
public:
    InterfaceMapConstPtr GetService(Bundle const&, ServiceRegistrationBase const&) override
    {
        // Counted before the mode is looked at, so failing calls count too.
        ++gets;
        if (mode == "throw")
        {
            throw std::runtime_error("factory refuses");
        }
        if (mode == "wrong")
        {
            // The map is well formed but holds only Bar, while the tests register the factory for
            // Foo, so the object asked for is not in it.
            return MakeInterfaceMap<Bar>(std::make_shared<FooImpl>(0));
        }
        // The value is the number of the call: the first object made answers 1 and the second 2,
        // which tells a test whose object it holds.
        return MakeInterfaceMap<Foo>(std::make_shared<FooImpl>(gets.load()));
    }
    void UngetService(Bundle const&, ServiceRegistrationBase const&,
                      InterfaceMapConstPtr const&) override
    {
        ++ungets;
    }

    // Read on each call without a lock, so it is to be set before the service is used.
    std::string mode;
    std::atomic<int> gets{0};
    std::atomic<int> ungets{0};
};

TEST_F(RegistryTest, FactoryIsCalledOncePerBundleAndUngetOnLastRelease)
{
    auto factory = std::make_shared<CountingFactory>();
    // ToFactory turns the pointer into one to ServiceFactory, so that it is registered as a
    // factory and not as an object that implements Foo.
    auto reg = context.RegisterService<Foo>(ToFactory(factory));
    auto ref = reg.GetReference();
    EXPECT_EQ(any_cast<std::string>(ref.GetProperty(Constants::SERVICE_SCOPE)),
              Constants::SCOPE_BUNDLE);
    {
        auto a = context.GetService(ref);
        auto b = context.GetService(ref);
        ASSERT_TRUE(a);
        EXPECT_EQ(a, b);
        EXPECT_EQ(factory->gets, 1);
        EXPECT_EQ(ref.GetUsingBundles().size(), 1u);
        // b still holds the object, so nothing is given back yet. The end of the block releases b,
        // and only then does the factory get its one call.
        a.reset();
        EXPECT_EQ(factory->ungets, 0);
    }
    EXPECT_EQ(factory->ungets, 1);
    EXPECT_TRUE(ref.GetUsingBundles().empty());
}

// Counts the objects it makes, each with the next value.
class CountingPrototypeFactory : public PrototypeServiceFactory
{
public:
    InterfaceMapConstPtr GetService(Bundle const&, ServiceRegistrationBase const&) override
    {
        // Raised before it is used, so the values start at 1 and number the objects in the order
        // they were made.
        return MakeInterfaceMap<Foo>(std::make_shared<FooImpl>(++gets));
    }
    // Nothing to count here: the test that uses this factory looks only at the values of the
    // objects.
    void UngetService(Bundle const&, ServiceRegistrationBase const&,
                      InterfaceMapConstPtr const&) override
    {
    }

    std::atomic<int> gets{0};
};

// A PrototypeServiceFactory is of prototype scope unless the caller's service.scope says
// otherwise: then each ServiceObjects::GetService makes an object, and the bundle gets one of
// its own from the context.
TEST_F(RegistryTest, APrototypeFactoryMakesAnObjectPerServiceObjectsCall)
{
    // A ServiceObjects can be handed on but not duplicated, and the build breaks if that changes.
    static_assert(!std::is_copy_constructible_v<ServiceObjects<Foo>>);
    static_assert(std::is_move_constructible_v<ServiceObjects<Foo>>);
    // The values show how many objects were made. {1, 2, 3} means that each of the three calls got
    // its own, and {1, 1, 1} means that all three got the first. A scope named by the caller
    // decides this even though the factory is a prototype one.
    struct Case
    {
        std::string scope; // "" = no service.scope property
        std::string property;
        std::vector<int> values; // objects.GetService() twice, then context.GetService
    } const cases[] = {
        {"", Constants::SCOPE_PROTOTYPE, {1, 2, 3}},
        {Constants::SCOPE_BUNDLE, Constants::SCOPE_BUNDLE, {1, 1, 1}},
        {Constants::SCOPE_SINGLETON, Constants::SCOPE_SINGLETON, {1, 1, 1}},
    };
    for (auto const& c : cases)
    {
        auto factory = std::make_shared<CountingPrototypeFactory>();
        ServiceProperties props;
        // An empty scope leaves the property out altogether, since an empty string stored under
        // the key would be a scope given by the caller.
        if (!c.scope.empty())
        {
            props[Constants::SERVICE_SCOPE] = c.scope;
        }
        auto reg = context.RegisterService<Foo>(ToFactory(factory), props);
        auto ref = reg.GetReference<Foo>();
        EXPECT_EQ(any_cast<std::string>(ref.GetProperty(Constants::SERVICE_SCOPE)), c.property)
            << c.scope;
        auto objects = context.GetServiceObjects(ref);
        // The order of the three calls matters: the expected values number the objects in the
        // order they are asked for. All three pointers are kept, so no object is given back and
        // made anew in between.
        auto first = objects.GetService();
        auto second = objects.GetService();
        auto fromContext = context.GetService(ref);
        ASSERT_TRUE(first && second && fromContext) << c.scope;
        EXPECT_EQ((std::vector<int>{first->Value(), second->Value(), fromContext->Value()}),
                  c.values)
            << c.scope;
        reg.Unregister();
    }
}

TEST_F(RegistryTest, FailingFactoryYieldsNullAndAFrameworkEvent)
{
    std::vector<FrameworkEvent::Type> events;
    auto token = context.AddFrameworkListener([&](FrameworkEvent const& e)
                                              { events.push_back(e.GetType()); });
    // Each factory fails once, in this order, so the events are an error for the exception and
    // then a warning for the missing interface. The caller sees neither as an exception, only a
    // null pointer.
    for (std::string mode : {"throw", "wrong"})
    {
        auto factory = std::make_shared<CountingFactory>();
        factory->mode = mode;
        auto reg = context.RegisterService<Foo>(ToFactory(factory));
        EXPECT_FALSE(context.GetService(reg.GetReference())) << mode;
        reg.Unregister();
    }
    context.RemoveListener(std::move(token));
    EXPECT_EQ(events, (std::vector<FrameworkEvent::Type>{FrameworkEvent::FRAMEWORK_ERROR,
                                                         FrameworkEvent::FRAMEWORK_WARNING}));
}

// The listener's filter is "(mode=vela)", and each entry is the number of the event's type: 1
// registered, 2 modified, 4 unregistering, 8 modified so that the filter no longer matches.
TEST_F(RegistryTest, ListenersSeeEveryChangeInOrder)
{
    std::vector<std::string> seen;
    auto token = context.AddServiceListener(
        [&](ServiceEvent const& e)
        {
            std::string entry = std::to_string(e.GetType());
            if (e.GetType() == ServiceEvent::SERVICE_UNREGISTERING)
            {
                // The service is still usable while it is being unregistered.
                entry +=
                    context.GetService(ServiceReference<Foo>(e.GetServiceReference())) ? "+" : "-";
            }
            seen.push_back(entry);
        },
        "(mode=vela)");
    auto reg = RegisterFoo(1, {{"mode", std::string("vela")}});
    reg.SetProperties({{"mode", std::string("vela")}, {"x", 1}});
    // The service matched before this change and not after it, so the listener gets 8, its only
    // notice that the service has left the filter.
    reg.SetProperties({{"mode", std::string("gone")}});
    // Coming back into the filter is reported as an ordinary change, 2, and not as a new
    // registration.
    reg.SetProperties({{"mode", std::string("vela")}});
    reg.Unregister();
    // Neither event of this service matches the filter. The one registered two lines below would
    // match, but the listener is gone by then, so neither adds an entry.
    RegisterFoo(2, {{"mode", std::string("other")}}).Unregister();
    context.RemoveListener(std::move(token));
    RegisterFoo(3, {{"mode", std::string("vela")}}).Unregister();
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "8", "2", "4+"}));
    // A filter that cannot be parsed is refused when the listener is added, not at the first
    // event.
    EXPECT_THROW(context.AddServiceListener([](ServiceEvent const&) {}, "(broken"),
                 std::invalid_argument);
}

// The registry keeps each interface's services in ranking order: a new ranking must move the
// service in the order of every interface it has, and leave the lookups of all services alone.
TEST_F(RegistryTest, ARankingSetLaterReordersEveryInterfaceOfTheService)
{
    // Registers one service under both interfaces, so that each change of ranking has to show in
    // two lists.
    auto const both = [&](int ranking)
    {
        return context.RegisterService<Foo, Bar>(std::make_shared<FooImpl>(ranking),
                                                 {{Constants::SERVICE_RANKING, ranking}});
    };
    auto first = both(0);
    auto second = both(1);
    auto const firstId = first.GetReference<Foo>().GetProperty(Constants::SERVICE_ID);
    auto const secondId = second.GetReference<Foo>().GetProperty(Constants::SERVICE_ID);
    // Turns references into their ids as text, so that lists of different reference types can be
    // compared and a failure prints readable values.
    auto const order = [&](std::vector<ServiceReferenceU> const& refs)
    {
        std::vector<std::string> ids;
        for (auto const& ref : refs)
        {
            ids.push_back(ref.GetProperty(Constants::SERVICE_ID).ToStringNoExcept());
        }
        return ids;
    };
    // The typed references are copied into a vector of untyped ones, the only kind that order
    // takes.
    auto const ofFoo = [&]
    {
        auto typed = context.GetServiceReferences<Foo>();
        return order(std::vector<ServiceReferenceU>(typed.begin(), typed.end()));
    };
    auto const ofBar = [&]
    {
        auto typed = context.GetServiceReferences<Bar>();
        return order(std::vector<ServiceReferenceU>(typed.begin(), typed.end()));
    };
    auto const ofAll = [&] { return order(context.GetServiceReferences("")); };
    // Looks up the best service by itself, since a single lookup could be wrong while the lists
    // are right.
    auto const bestFoo = [&]
    { return context.GetServiceReference<Foo>().GetProperty(Constants::SERVICE_ID); };
    std::vector<std::string> const firstThenSecond{firstId.ToString(), secondId.ToString()};
    std::vector<std::string> const secondThenFirst{secondId.ToString(), firstId.ToString()};

    EXPECT_EQ(ofFoo(), secondThenFirst);
    // 5 against the second's 1 moves the first service to the front. Only its properties change,
    // so it keeps its id and stays the same service in the lists of Foo, Bar and all.
    first.SetProperties({{Constants::SERVICE_RANKING, 5}});
    EXPECT_EQ(ofFoo(), firstThenSecond);
    EXPECT_EQ(ofBar(), firstThenSecond);
    EXPECT_EQ(ofAll(), firstThenSecond);
    EXPECT_EQ(bestFoo(), firstId);
    // The filter has to see the new ranking too: 5 passes and the second's 1 does not.
    EXPECT_EQ(order(context.GetServiceReferences(us_service_interface_iid<Foo>(),
                                                 "(service.ranking>=2)")),
              std::vector<std::string>{firstId.ToString()});

    // Without a ranking a service ranks 0, below the second's 1 again.
    first.SetProperties({{"mode", std::string("plain")}});
    // SetProperties replaces the caller's earlier properties and does not add to them, so giving
    // only "mode" has removed the ranking of 5.
    EXPECT_EQ(ofBar(), secondThenFirst);
    EXPECT_EQ(bestFoo(), secondId);
    // A ranking may be negative: -1 puts the second service below the first, which has none and
    // counts as 0.
    second.SetProperties({{Constants::SERVICE_RANKING, -1}});
    EXPECT_EQ(ofFoo(), firstThenSecond);
    EXPECT_EQ(ofAll(), firstThenSecond);

    // The service has to be found and taken out at the place its latest ranking gave it, not at
    // the place it was registered with.
    first.Unregister();
    EXPECT_EQ(ofBar(), std::vector<std::string>{secondId.ToString()});
    second.Unregister();
    EXPECT_TRUE(ofFoo().empty());
    EXPECT_TRUE(ofAll().empty());
}

// Set from a listener of its own unregistration, a new ranking must not put the service back.
TEST_F(RegistryTest, ARankingSetWhileUnregisteringLeavesTheServiceUnfound)
{
    // The listener captures reg by reference and calls it while Unregister on the same
    // registration is still running, so this also checks that the nested call returns and does not
    // block.
    auto reg = RegisterFoo(1);
    auto token = context.AddServiceListener(
        [&](ServiceEvent const& e)
        {
            if (e.GetType() == ServiceEvent::SERVICE_UNREGISTERING)
            {
                // The call may succeed or throw logic_error, and the test accepts both. What it
                // fixes is the result: no lookup finds the service afterwards.
                try
                {
                    reg.SetProperties({{Constants::SERVICE_RANKING, 9}});
                }
                catch (std::logic_error const&)
                {
                    // Refusing is as good.
                }
            }
        });
    reg.Unregister();
    context.RemoveListener(std::move(token));
    // Lists by interface, the best match, the list of all services and the bundle's own list are
    // checked separately, so that a service left behind in any one of them shows.
    EXPECT_TRUE(context.GetServiceReferences<Foo>().empty());
    EXPECT_FALSE(context.GetServiceReference<Foo>());
    EXPECT_TRUE(context.GetServiceReferences("").empty());
    EXPECT_TRUE(framework.GetRegisteredServices().empty());
}

// A list walked while its services go: the one at hand and the next one are unregistered.
TEST_F(RegistryTest, UnregisteringWhileWalkingAListLeavesTheRestUsable)
{
    // No ranking is given, so the services are listed in the order of registration. That makes
    // refs[i] the service of regs[i], with i as its value, which the checks below rely on.
    std::vector<ServiceRegistration<Foo>> regs;
    for (int v = 0; v < 5; ++v)
    {
        regs.push_back(RegisterFoo(v));
    }
    auto const refs = context.GetServiceReferences<Foo>();
    ASSERT_EQ(refs.size(), regs.size());
    // With five services the rounds are i = 0, 2 and 4, and each unregisters the services i and i
    // + 1. In the last round there is no service 5, hence the check of i + 1.
    for (std::size_t i = 0; i < refs.size(); i += 2)
    {
        auto service = context.GetService(refs[i]);
        ASSERT_TRUE(service) << i;
        EXPECT_EQ(service->Value(), static_cast<int>(i));
        regs[i].Unregister();
        if (i + 1 < refs.size())
        {
            regs[i + 1].Unregister();
            // The list is a snapshot: its entries stay in place when services go and turn invalid
            // one by one.
            EXPECT_FALSE(refs[i + 1]);
            EXPECT_THROW(context.GetService(refs[i + 1]), std::invalid_argument);
        }
        EXPECT_FALSE(refs[i]);
        EXPECT_EQ(service->Value(), static_cast<int>(i)) << "a service in use stays whole";
        // The number left is 3, 1 and 0 after the three rounds. In the last one i + 2 is 6, and
        // without the min the unsigned subtraction 5 - 6 would wrap round to a huge number.
        EXPECT_EQ(context.GetServiceReferences<Foo>().size(),
                  refs.size() - std::min(i + 2, refs.size()));
    }
}

// One service under many interface ids (some given with a leading "::"): every one finds it,
// the list of all services holds it once, and its unregistration takes it from all of them.
TEST_F(RegistryTest, AServiceOfManyInterfacesIsFoundByEachAndGoesFromAll)
{
    auto impl = std::make_shared<FooImpl>(3);
    auto map = std::make_shared<InterfaceMap>();
    std::vector<std::string> ids;
    for (int i = 0; i < 40; ++i)
    {
        // The id is noted without the colons, while every third one, starting with 0, is
        // registered with them. All forty entries share one object.
        ids.push_back("scale::Interface" + std::to_string(i));
        (*map)[(i % 3 == 0 ? "::" : "") + ids.back()] = impl;
    }
    auto many = context.RegisterService(map);
    auto other = RegisterFoo(4);
    for (auto const& id : ids)
    {
        auto refs = context.GetServiceReferences(id);
        ASSERT_EQ(refs.size(), 1u) << id;
        // The reference reports the id without leading colons, also where the service was
        // registered with them.
        EXPECT_EQ(refs.front().GetInterfaceId(), id);
        // The colons may be given at the lookup as well, whichever way the id was registered.
        EXPECT_EQ(context.GetServiceReferences("::" + id).size(), 1u) << id;
        EXPECT_TRUE(context.GetServiceReference(id)) << id;
    }
    // Two and not forty-one: the service with forty interfaces counts once, besides the other one.
    EXPECT_EQ(context.GetServiceReferences("").size(), 2u);
    // 39 is divisible by 3, so this id was registered with leading colons. The filter finds it
    // without them, so the objectclass property holds the id without the colons too.
    EXPECT_EQ(context.GetServiceReferences("", "(objectclass=scale::Interface39)").size(), 1u);

    many.Unregister();
    for (auto const& id : ids)
    {
        EXPECT_TRUE(context.GetServiceReferences(id).empty()) << id;
        EXPECT_FALSE(context.GetServiceReference(id)) << id;
    }
    // Only the Foo service is left, untouched by the removal of the forty entries.
    EXPECT_EQ(context.GetServiceReferences("").size(), 1u);
    EXPECT_EQ(context.GetServiceReference<Foo>(), other.GetReference());
}

// A bundle's stop unregisters what it registered and gives back what it uses, and leaves the
// services and uses of others as they are.
TEST_F(RegistryTest, ABundlesStopTakesItsOwnServicesAndUsesAndNothingElse)
{
    auto factory = std::make_shared<CountingFactory>();
    auto shared = context.RegisterService<Foo>(ToFactory(factory));
    auto const sharedRef = shared.GetReference();
    // Asks first, so the framework's bundle holds the object with value 1 and the installed bundle
    // gets a second one. The check after the stop uses this to show that the framework still has
    // its own.
    auto systemUse = context.GetService(sharedRef);
    ASSERT_TRUE(systemUse);

    auto bundle = context.InstallBundles(FWTEST_BUNDLE_PATH).at(0);
    bundle.Start();
    auto own = bundle.GetBundleContext();
    // The bundle owns what is registered through its context, and that is why its stop takes this
    // service away and leaves the shared one.
    auto registered = own.RegisterService<Bar>(std::make_shared<FooImpl>(9));
    auto bundleUse = own.GetService(sharedRef);
    ASSERT_TRUE(bundleUse);
    // A bundle-scope factory makes one object for each using bundle, so two users mean two calls.
    EXPECT_EQ(factory->gets, 2);
    EXPECT_EQ(bundle.GetRegisteredServices(),
              std::vector<ServiceReferenceU>{registered.GetReference()});
    EXPECT_EQ(bundle.GetServicesInUse(), std::vector<ServiceReferenceU>{sharedRef});
    // The framework is itself a bundle and is listed as a user in its own right.
    EXPECT_EQ(framework.GetServicesInUse(), std::vector<ServiceReferenceU>{sharedRef});

    bundle.Stop();
    EXPECT_FALSE(context.GetServiceReference<Bar>());
    EXPECT_EQ(factory->ungets, 1) << "the bundle's use alone is given back";
    // The stopped bundle is no longer among the users, although bundleUse still points to the
    // object it got.
    EXPECT_EQ(sharedRef.GetUsingBundles(), std::vector<Bundle>{framework});
    EXPECT_EQ(context.GetServiceReference<Foo>(), sharedRef);
    EXPECT_EQ(systemUse->Value(), 1);
    // The object went back to the factory at the stop. Releasing the pointer now only ends the
    // test's own hold on it.
    bundleUse.reset();
    EXPECT_EQ(factory->ungets, 1) << "a pointer kept past the stop gives nothing back twice";
    bundle.Uninstall();
}

// Four threads each register, look up, modify and unregister 200 services in one registry. The
// main thread asserts nothing until all have finished.
TEST_F(RegistryTest, ConcurrentUseIsSafe)
{
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 200; ++i)
                {
                    try
                    {
                        // The thread's number is a property, so the lookup below can be narrowed
                        // to the services of this thread while those of the others come and go in
                        // the same registry.
                        auto reg = RegisterFoo(i, {{"thread", t}});
                        for (auto const& ref : context.GetServiceReferences<Foo>(
                                 "(thread=" + std::to_string(t) + ")"))
                        {
                            if (ref)
                            {
                                auto s = context.GetService(ref);
                                (void)s;
                            }
                        }
                        reg.SetProperties({{"thread", t}, {"i", i}});
                        reg.Unregister();
                    }
                    catch (std::invalid_argument const&)
                    {
                        // A reference went stale between listing and use: allowed.
                    }
                    catch (...)
                    {
                        // An exception that left the thread's function would end the whole
                        // program, so it is turned into a flag that is checked after the join.
                        failed = true;
                    }
                }
            });
    }
    for (auto& th : threads)
    {
        // The threads use failed and the fixture by reference, so they must end before the test
        // does. Joining also makes sure that the checks below see the final state.
        th.join();
    }
    EXPECT_FALSE(failed);
    // Every round unregistered its service, so anything found here was lost track of during
    // concurrent changes.
    EXPECT_TRUE(context.GetServiceReferences<Foo>().empty());
}

// A context that belongs to no framework can be copied, moved, tested and compared. Only calls
// that need a framework fail, and they do so by throwing.
TEST(BundleContextHandle, DefaultConstructedIsUsableWithoutFramework)
{
    BundleContext a;
    BundleContext b(a);
    BundleContext c(std::move(b));
    EXPECT_FALSE(a);
    EXPECT_FALSE(c);
    // The two contexts are equal because neither belongs to a framework. b is left out, since it
    // has been moved from.
    EXPECT_EQ(a, c);
    EXPECT_THROW(a.GetBundle(), IllegalStateException);
    EXPECT_THROW(a.GetServiceReferences("x"), std::runtime_error);
}

TEST(BundleContextHandle, InvalidAfterFrameworkStop)
{
    // Makes its own framework and does not use the fixture's, because stopping it is what is
    // tested.
    auto framework = FrameworkFactory().NewFramework();
    framework.Start();
    auto ctx = framework.GetBundleContext();
    ASSERT_TRUE(ctx);
    framework.Stop();
    // Stop only starts the shutdown, so the test waits for its end before it looks at the context.
    // The limit of ten seconds turns a shutdown that hangs into a failure, since the event would
    // then be of another type.
    EXPECT_EQ(framework.WaitForStop(std::chrono::seconds(10)).GetType(),
              FrameworkEvent::FRAMEWORK_STOPPED);
    // The context was valid before the stop and has not been touched since, so a context that is
    // kept has to be tested again before use. Asking the stopped framework for a new one gives an
    // invalid context too.
    EXPECT_FALSE(ctx);
    EXPECT_THROW(ctx.GetBundles(), IllegalStateException);
    EXPECT_FALSE(framework.GetBundleContext());
}

} // namespace
