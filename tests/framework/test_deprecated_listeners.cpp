// The deprecated listener calls: removing a listener by naming it again, and adding one as a
// receiver and member function; what a listener added twice gets; service, bundle and framework
// listeners alike. The cases where the library picks the wrong listener are departures
// (test_api_departures).
#include "DeprecatedListeners.h"

#include <functional>
#include <map>
#include <string>

namespace
{
using namespace cppmicroservices;
using velatest::DeprecatedListenerTest;
using velatest::F;
using velatest::Receiver;
using velatest::TakeCalls;

using Calls = std::map<std::string, int>;

// One row of the table below: step sets up listeners, fire then sends one event, and calls is what
// must have been counted. The kind of event fired has to match the kind of listener that step
// adds.
struct KindCase
{
    char const* name;
    // Adds or removes through the context; fires one event of the kind.
    std::function<void(BundleContext&, Receiver&)> step;
    std::function<void(DeprecatedListenerTest&)> fire;
    // The expected number of calls by label; an empty map means that no listener was called.
    Calls calls;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it must stay
// in the namespace of KindCase. Without it a failure would show the raw bytes of the struct.
void PrintTo(KindCase const& c, std::ostream* os)
{
    *os << c.name;
}

// Adds the parameter to the shared fixture. It uses WithParamInterface rather than TestWithParam
// because the fixture is already a ::testing::Test, and a second such base would be ambiguous.
class DeprecatedListeners : public DeprecatedListenerTest,
                            public ::testing::WithParamInterface<KindCase>
{
};

// The event is fired once, after the whole step, so each count equals the number of registrations
// that are left and let the event through.
TEST_P(DeprecatedListeners, CallWhatIsLeft)
{
    GetParam().step(context, receiver);
    GetParam().fire(*this);
    EXPECT_EQ(TakeCalls(), GetParam().calls);
}

// This and the two functions below wrap the fixture's member functions, so that a row can name the
// kind of event it fires.
void Service(DeprecatedListenerTest& t)
{
    t.FireServiceEvent();
}

void Bundles(DeprecatedListenerTest& t)
{
    t.FireBundleEvent();
}

// Inside this unnamed namespace the function hides the library's class Framework, which the
// using-directive brings in; the class would have to be named with its namespace.
void Framework(DeprecatedListenerTest& t)
{
    t.FireFrameworkEvent();
}

// The last argument turns each row's name into the test's name, so names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Steps, DeprecatedListeners,
    ::testing::Values(
        // A plain function added twice is there twice; each removal takes one away.
        KindCase{"ServiceFunctionTwice",
                 [](auto& c, auto&)
                 {
                     c.AddServiceListener(F<ServiceEvent>);
                     c.AddServiceListener(F<ServiceEvent>);
                 },
                 Service,
                 {{"f", 2}}},
        KindCase{"ServiceFunctionTwiceRemovedOnce",
                 [](auto& c, auto&)
                 {
                     c.AddServiceListener(F<ServiceEvent>);
                     c.AddServiceListener(F<ServiceEvent>);
                     // Two added less one removed leaves one call; a removal that took every match
                     // would leave none.
                     c.RemoveServiceListener(F<ServiceEvent>);
                 },
                 Service,
                 {{"f", 1}}},
        KindCase{"ServiceFunctionRemovedAsOftenAsAdded",
                 [](auto& c, auto&)
                 {
                     c.AddServiceListener(F<ServiceEvent>);
                     c.AddServiceListener(F<ServiceEvent>);
                     c.RemoveServiceListener(F<ServiceEvent>);
                     c.RemoveServiceListener(F<ServiceEvent>);
                     // The third removal finds nothing left to remove and must pass quietly,
                     // without an exception.
                     c.RemoveServiceListener(F<ServiceEvent>);
                 },
                 Service,
                 {}},
        KindCase{"ServiceLambdaRemoved",
                 [](auto& c, auto&)
                 {
                     // Kept in a variable because the removal must name the same listener again:
                     // every lambda expression has a type of its own, so writing the same text
                     // twice would give two different listeners.
                     auto lambda = [](ServiceEvent const& e) { velatest::Count("l", e); };
                     c.AddServiceListener(lambda);
                     c.RemoveServiceListener(lambda);
                 },
                 Service,
                 {}},
        // A receiver and member function is there once: adding it again replaces its filter.
        KindCase{"ServiceMemberTwice",
                 [](auto& c, auto& r)
                 {
                     c.AddServiceListener(&r, &Receiver::Service1);
                     c.AddServiceListener(&r, &Receiver::Service1);
                 },
                 Service,
                 {{"a.1", 1}}},
        KindCase{"ServiceMemberGivenAFilterThatMatchesNothing",
                 [](auto& c, auto& r)
                 {
                     c.AddServiceListener(&r, &Receiver::Service1);
                     // The second call leaves one listener with the new filter, which the fired
                     // event does not match. Had the first, unfiltered one survived, the count
                     // would be 1.
                     c.AddServiceListener(&r, &Receiver::Service1, "(nothing=here)");
                 },
                 Service,
                 {}},
        KindCase{"ServiceMemberGivenNoFilterAgain",
                 [](auto& c, auto& r)
                 {
                     c.AddServiceListener(&r, &Receiver::Service1, "(nothing=here)");
                     // The reverse of the case above: adding without a filter also replaces, so
                     // the filter that blocked the event is gone and one call arrives.
                     c.AddServiceListener(&r, &Receiver::Service1);
                 },
                 Service,
                 {{"a.1", 1}}},
        KindCase{"ServiceMemberRemoved",
                 [](auto& c, auto& r)
                 {
                     c.AddServiceListener(&r, &Receiver::Service1);
                     c.AddServiceListener(&r, &Receiver::Service1);
                     // Two adds made a single entry, so one removal is enough to leave nothing,
                     // unlike the plain function above.
                     c.RemoveServiceListener(&r, &Receiver::Service1);
                 },
                 Service,
                 {}},
        // Removing what was never added leaves the other listeners.
        KindCase{"ServiceMemberNeverAddedRemoved",
                 [](auto& c, auto& r)
                 {
                     c.AddServiceListener(&r, &Receiver::Service1);
                     static Receiver never{"b"};
                     // The member function is the one that was added and only the receiver
                     // differs, so the removal has to compare the object as well.
                     c.RemoveServiceListener(&never, &Receiver::Service1);
                 },
                 Service,
                 {{"a.1", 1}}},
        // Bundle and framework listeners of a receiver and member function are there as often
        // as they were added.
        KindCase{"BundleMemberTwice",
                 [](auto& c, auto& r)
                 {
                     c.AddBundleListener(&r, &Receiver::Bundle1);
                     // No replacement here, in contrast to service listeners: both entries stay,
                     // and one event calls the member function twice.
                     c.AddBundleListener(&r, &Receiver::Bundle1);
                 },
                 Bundles,
                 {{"a.1", 2}}},
        KindCase{"BundleMemberTwiceRemovedOnce",
                 [](auto& c, auto& r)
                 {
                     c.AddBundleListener(&r, &Receiver::Bundle1);
                     c.AddBundleListener(&r, &Receiver::Bundle1);
                     // Takes away one of the two equal entries, so 2 - 1 = 1 call remains.
                     c.RemoveBundleListener(&r, &Receiver::Bundle1);
                 },
                 Bundles,
                 {{"a.1", 1}}},
        KindCase{"BundleFunctionTwiceRemovedOnce",
                 [](auto& c, auto&)
                 {
                     c.AddBundleListener(F<BundleEvent>);
                     c.AddBundleListener(F<BundleEvent>);
                     c.RemoveBundleListener(F<BundleEvent>);
                 },
                 Bundles,
                 {{"f", 1}}},
        KindCase{"FrameworkMemberTwice",
                 [](auto& c, auto& r)
                 {
                     c.AddFrameworkListener(&r, &Receiver::Framework1);
                     c.AddFrameworkListener(&r, &Receiver::Framework1);
                 },
                 Framework,
                 {{"a.1", 2}}},
        KindCase{"FrameworkMemberTwiceRemovedOnce",
                 [](auto& c, auto& r)
                 {
                     c.AddFrameworkListener(&r, &Receiver::Framework1);
                     c.AddFrameworkListener(&r, &Receiver::Framework1);
                     // As for bundle listeners, one removal undoes one add and leaves the other
                     // entry in place.
                     c.RemoveFrameworkListener(&r, &Receiver::Framework1);
                 },
                 Framework,
                 {{"a.1", 1}}},
        KindCase{"FrameworkFunctionRemoved",
                 [](auto& c, auto&)
                 {
                     c.AddFrameworkListener(F<FrameworkEvent>);
                     c.RemoveFrameworkListener(F<FrameworkEvent>);
                 },
                 Framework,
                 {}}),
    [](auto const& info) { return std::string(info.param.name); });

// Adding the same receiver and member function again replaces the first entry, so the first token
// refers to something already gone. Giving it back must not take away the replacement, which only
// the second token removes.
TEST_F(DeprecatedListenerTest, AReplacedListenersFirstTokenRemovesNothing)
{
    auto first = context.AddServiceListener(&receiver, &Receiver::Service1);
    auto second = context.AddServiceListener(&receiver, &Receiver::Service1);
    context.RemoveListener(std::move(first));
    FireServiceEvent();
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // comma inside the braces.
    EXPECT_EQ(TakeCalls(), (Calls{{"a.1", 1}}));
    context.RemoveListener(std::move(second));
    FireServiceEvent();
    // Comes out empty only if the earlier TakeCalls also cleared the counts, so each check sees
    // just the event fired before it.
    EXPECT_EQ(TakeCalls(), Calls{});
}

// A listener added through the deprecated call can be removed by its token too, without naming
// receiver and function again.
TEST_F(DeprecatedListenerTest, AMemberListenersTokenRemovesIt)
{
    auto token = context.AddBundleListener(&receiver, &Receiver::Bundle1);
    context.RemoveListener(std::move(token));
    FireBundleEvent();
    EXPECT_EQ(TakeCalls(), Calls{});
}

// A default-constructed context belongs to no bundle, so there is no place to add or remove a
// listener. The calls must throw rather than ignore this, for plain functions and for member
// functions alike.
TEST_F(DeprecatedListenerTest, RemovingThroughAnInvalidContextThrows)
{
    BundleContext invalid;
    EXPECT_THROW(invalid.RemoveServiceListener(F<ServiceEvent>), std::runtime_error);
    EXPECT_THROW(invalid.RemoveBundleListener(&receiver, &Receiver::Bundle1), std::runtime_error);
    EXPECT_THROW(invalid.RemoveFrameworkListener(F<FrameworkEvent>), std::runtime_error);
    EXPECT_THROW(invalid.AddServiceListener(&receiver, &Receiver::Service1), std::runtime_error);
}

} // namespace
