// Lock order between components: delayed lock_a (mandatory static reference to C) and lock_b
// (mandatory static references to D, then A). One thread gets B, whose activation binds D, then
// A, which activates A; another unregisters C, which tears A down, and A's unregistration reaches
// B's reference to A. Neither may wait for the other.
#include "BoundedChild.h"
#include "LockOrderHost.h"

#include "cppmicroservices/ServiceEvent.h"
#include "cppmicroservices/ServiceFactory.h"
#include "cppmicroservices/ServiceInterface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <mutex>

namespace
{
using namespace cppmicroservices;
using lockordertest::LockOrderHost;
using lockordertest::NamedNode;

constexpr std::chrono::seconds releaseBound(2);

// Opened once; waited for with a bound.
class Signal
{
public:
    void open()
    {
        std::call_once(m_once, [this] { m_opened.set_value(); });
    }
    bool waitFor(std::chrono::milliseconds limit) const
    {
        return m_open.wait_for(limit) == std::future_status::ready;
    }

private:
    std::once_flag m_once;
    std::promise<void> m_opened;
    std::shared_future<void> m_open = m_opened.get_future().share();
};

// D, as a factory that holds the thread getting it (B's activation) until it is released.
class HoldingFactory final : public ServiceFactory
{
public:
    InterfaceMapConstPtr GetService(const Bundle&, const ServiceRegistrationBase&) override
    {
        if (holding)
        {
            entered.open();
            // Bounded, and well within the scenario's bound: the library delivers A's departure
            // to B before the test's listener may, and B's teardown there waits for the
            // activation held here.
            released.waitFor(releaseBound);
        }
        return MakeInterfaceMap<dslocks::Node>(std::make_shared<NamedNode>("D"));
    }
    void UngetService(const Bundle&, const ServiceRegistrationBase&,
                      const InterfaceMapConstPtr&) override
    {
    }

    std::atomic<bool> holding{true};
    Signal entered;
    Signal released;
};

// The first thread is held binding D until A's unregistration has begun on the second: it then
// binds A while A is being torn down, and B's reference hears of A's departure meanwhile.
int bindWhileTheBoundIsTornDown()
{
    LockOrderHost host(DSLOCKS_BUNDLE_PATH);
    auto d = std::make_shared<HoldingFactory>();
    // Added before the bundle starts, so that it hears A's departure before B does.
    auto token = host.context.AddServiceListener(
        [&d](const ServiceEvent& event)
        {
            if (event.GetType() == ServiceEvent::SERVICE_UNREGISTERING)
            {
                d->released.open();
            }
        },
        "(name=A)");
    auto c = host.registerNode("C");
    auto dRegistration =
        host.context.RegisterService<dslocks::Node>(ToFactory(d), {{"name", std::string("D")}});
    host.bundle.Start();

    std::thread getter([&host] { host.get("B"); });
    const bool entered = d->entered.waitFor(velatest::bound);
    std::thread unregisterer([&c] { c.Unregister(); });
    getter.join();
    unregisterer.join();
    if (!entered)
    {
        std::fprintf(stderr, "B's activation never got to D\n");
        return 1;
    }
    // Whatever the getter got, the components are whole again once C is back.
    d->holding = false;
    c = host.registerNode("C");
    auto b = host.get("B");
    if (!b || b->Bound() != "D,A")
    {
        std::fprintf(stderr, "B once C is back: %s\n", b ? b->Bound().c_str() : "none");
        return 1;
    }
    host.context.RemoveListener(std::move(token));
    return 0;
}

TEST(LockOrder, ActivationBindingAComponentThatIsTornDownMeanwhileEnds)
{
    EXPECT_TRUE(velatest::runInChild(bindWhileTheBoundIsTornDown));
}

// The same two threads, released together, many times: every interleaving the machine makes.
// Every other round starts with A and B active, so that the teardown also meets active ones.
TEST(LockOrder, ActivationsAndTeardownsOnTwoThreadsNeverDeadlock)
{
    LockOrderHost host(DSLOCKS_BUNDLE_PATH);
    auto d = host.registerNode("D");
    auto c = host.registerNode("C");
    host.bundle.Start();
    for (int round = 0; round < 500; ++round)
    {
        if (round % 2 == 1)
        {
            auto b = host.get("B");
            ASSERT_TRUE(b) << "round " << round;
            ASSERT_EQ(b->Bound(), "D,A") << "round " << round;
        }
        std::shared_ptr<dslocks::Node> got;
        lockordertest::runTogether([&] { got = host.get("B"); }, [&c] { c.Unregister(); });
        if (got)
        {
            EXPECT_EQ(got->Bound(), "D,A") << "round " << round;
        }
        got.reset();
        EXPECT_FALSE(host.get("B")) << "round " << round << ": B without C";
        c = host.registerNode("C");
    }
}

} // namespace
