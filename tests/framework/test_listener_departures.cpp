// Where the library's service listeners lose events and ours do not (docs/departures.md).
#include "Bound.h"

#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/Framework.h"
#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/FrameworkFactory.h"
#include "cppmicroservices/ServiceEvent.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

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

// The library files such a listener under one of the two classes and never shows it the
// events of services of the other.
TEST(ListenerDepartures, AListenerOfEitherOfTwoClassesGetsTheEventsOfEach)
{
    auto framework = FrameworkFactory().NewFramework();
    framework.Start();
    auto context = framework.GetBundleContext();
    int alphas = 0;
    int betas = 0;
    auto token = context.AddServiceListener(
        [&](ServiceEvent const& event)
        {
            auto const ref = event.GetServiceReference();
            ++(ref.IsConvertibleTo(us_service_interface_iid<Alpha>()) ? alphas : betas);
        },
        "(|(objectclass=" + us_service_interface_iid<Alpha>() +
            ")(objectclass=" + us_service_interface_iid<Beta>() + "))");
    context.RegisterService<Alpha>(std::make_shared<Both>()).Unregister();
    context.RegisterService<Beta>(std::make_shared<Both>()).Unregister();
    context.RemoveListener(std::move(token));
    EXPECT_EQ(alphas, 2) << "betas " << betas;
    EXPECT_EQ(betas, 2);
    framework.Stop();
    framework.WaitForStop(velatest::bound);
}

} // namespace
