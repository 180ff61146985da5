// Service listeners: which listeners an event reaches by their filters (objectclass ones above
// all), and listeners added and removed while events are delivered, also from other threads.
#include "StartedFramework.h"

#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/Constants.h"
#include "cppmicroservices/Framework.h"
#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/FrameworkFactory.h"
#include "cppmicroservices/ServiceEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace cppmicroservices;

struct Alpha
{
    virtual ~Alpha() = default;
};
struct Beta
{
    virtual ~Beta() = default;
};
struct Both : Alpha, Beta
{
};

using ListenerTest = velatest::StartedFrameworkTest;

struct FilterCase
{
    std::string name;
    std::string filter;
    // How many events of each registration below the listener gets: Alpha, Beta, both, and an
    // Alpha whose caller gave its own objectclass ["Gamma"], which listeners see instead.
    std::vector<int> events;
};

void PrintTo(FilterCase const& c, std::ostream* os)
{
    *os << c.name;
}

class ListenerFilters : public ListenerTest, public ::testing::WithParamInterface<FilterCase>
{
};

std::string const alpha = us_service_interface_iid<Alpha>();
std::string const beta = us_service_interface_iid<Beta>();

// Each registration is registered, modified once (mode=on to mode=off) and unregistered; a
// listener that matches before and after gets three events of it, MODIFIED_ENDMATCH included.
TEST_P(ListenerFilters, ReachWhatTheirFiltersMatchOnce)
{
    std::map<std::string, int> seen;
    std::string current;
    auto token = context.AddServiceListener([&](ServiceEvent const&) { ++seen[current]; },
                                            GetParam().filter);
    auto const cycle = [&](std::string const& name, auto&& registerIt)
    {
        current = name;
        auto reg = registerIt(ServiceProperties{{"mode", std::string("on")}});
        reg.SetProperties({{"mode", std::string("off")}});
        reg.Unregister();
    };
    cycle("alpha", [&](ServiceProperties p)
          { return context.RegisterService<Alpha>(std::make_shared<Both>(), p); });
    cycle("beta", [&](ServiceProperties p)
          { return context.RegisterService<Beta>(std::make_shared<Both>(), p); });
    cycle("both", [&](ServiceProperties p)
          { return context.RegisterService<Alpha, Beta>(std::make_shared<Both>(), p); });
    cycle("gamma",
          [&](ServiceProperties p)
          {
              p[Constants::OBJECTCLASS] = std::vector<std::string>{"Gamma"};
              return context.RegisterService<Alpha>(std::make_shared<Both>(), p);
          });
    context.RemoveListener(std::move(token));
    std::vector<int> const events{seen["alpha"], seen["beta"], seen["both"], seen["gamma"]};
    EXPECT_EQ(events, GetParam().events);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListenerFilters,
    ::testing::Values(
        FilterCase{"NoFilter", "", {3, 3, 3, 3}},
        FilterCase{"OneClass", "(objectclass=" + alpha + ")", {3, 0, 3, 0}},
        FilterCase{"OneClassAnyCaseOfTheKey", "(OBJECTCLASS=" + beta + ")", {0, 3, 3, 0}},
        FilterCase{"ClassAndProperty", "(&(objectclass=" + alpha + ")(mode=on))", {2, 0, 2, 0}},
        FilterCase{"PropertyAndNestedClass",
                   "(&(mode=*)(&(objectclass=" + beta + ")(!(mode=x))))",
                   {0, 3, 3, 0}},
        FilterCase{"NotAClass", "(!(objectclass=" + alpha + "))", {0, 3, 0, 3}},
        FilterCase{"ClassPattern", "(objectclass=*lph*)", {3, 0, 3, 0}},
        FilterCase{"ClassWithLeadingColons", "(objectclass=::" + alpha + ")", {0, 0, 0, 0}},
        FilterCase{"TheCallersOwnClass", "(objectclass=Gamma)", {0, 0, 0, 3}},
        FilterCase{"AClassNobodyHas", "(objectclass=Delta)", {0, 0, 0, 0}},
        FilterCase{"AProperty", "(mode=on)", {2, 2, 2, 2}}),
    [](auto const& info) { return info.param.name; });

// Removed by a listener delivered before it: the library gives it no more of the event, and
// neither does ours. Which of the two comes first is the framework's choice, so each removes the
// other and exactly one of them runs.
TEST_F(ListenerTest, AListenerRemovedDuringDeliveryGetsNoMoreOfTheEvent)
{
    std::vector<std::string> calls;
    ListenerToken first;
    ListenerToken second;
    first = context.AddServiceListener(
        [&](ServiceEvent const&)
        {
            calls.push_back("first");
            if (second)
            {
                context.RemoveListener(std::move(second));
            }
        });
    second = context.AddServiceListener(
        [&](ServiceEvent const&)
        {
            calls.push_back("second");
            if (first)
            {
                context.RemoveListener(std::move(first));
            }
        });
    context.RegisterService<Alpha>(std::make_shared<Both>());
    ASSERT_EQ(calls.size(), 1u) << "both ran";
    auto const survivor = calls.front();
    calls.clear();
    context.RegisterService<Alpha>(std::make_shared<Both>());
    EXPECT_EQ(calls, std::vector<std::string>{survivor});
}

TEST_F(ListenerTest, AListenerAddedDuringDeliveryGetsTheNextEventsOnly)
{
    int added = 0;
    ListenerToken late;
    auto token = context.AddServiceListener(
        [&](ServiceEvent const&)
        {
            if (!late)
            {
                late = context.AddServiceListener([&](ServiceEvent const&) { ++added; },
                                                  "(objectclass=" + alpha + ")");
            }
        });
    auto reg = context.RegisterService<Alpha>(std::make_shared<Both>());
    EXPECT_EQ(added, 0);
    reg.Unregister();
    EXPECT_EQ(added, 1);
    context.RemoveListener(std::move(late));
    context.RemoveListener(std::move(token));
}

// Threads add and remove listeners of one interface and of none while others register,
// modify and unregister services; each thread's own listener counts the events of its own
// services, which it must see all of.
TEST_F(ListenerTest, ListenersComeAndGoWhileServicesChangeOnOtherThreads)
{
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                try
                {
                    for (int i = 0; i < 100; ++i)
                    {
                        std::atomic<int> own{0};
                        auto const mine =
                            "(&(objectclass=" + alpha + ")(thread=" + std::to_string(t) + "))";
                        auto token = context.AddServiceListener([&](ServiceEvent const&) { ++own; },
                                                                i % 2 == 0 ? mine : "");
                        auto other = context.AddServiceListener([](ServiceEvent const&) {},
                                                                "(objectclass=" + beta + ")");
                        auto reg = context.RegisterService<Alpha>(std::make_shared<Both>(),
                                                                  {{"thread", t}});
                        reg.SetProperties({{"thread", t}, {"i", i}});
                        reg.Unregister();
                        context.RemoveListener(std::move(other));
                        context.RemoveListener(std::move(token));
                        if (own < 3)
                        {
                            failed = true;
                        }
                    }
                }
                catch (...)
                {
                    failed = true;
                }
            });
    }
    for (auto& thread : threads)
    {
        thread.join();
    }
    EXPECT_FALSE(failed);
}

} // namespace
