// A framework stop that runs out of memory half way. This program replaces the global operator
// new with one that fails every allocation of a thread once that thread is marked; a bundle
// listener marks the thread that delivers the system bundle's BUNDLE_STOPPING, the stop's own.
// Whatever the stop can no longer do, it must end: the framework stopped, WaitForStop answered.
#include "Bound.h"
#include "ReplacedNew.h"

#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/BundleEvent.h"
#include "cppmicroservices/Framework.h"
#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/FrameworkFactory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>

namespace
{

thread_local bool t_noMemory = false;

} // namespace

void* velatest::replacedAllocate(std::size_t size)
{
    if (t_noMemory)
    {
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size))
    {
        return p;
    }
    throw std::bad_alloc();
}

namespace
{
using namespace cppmicroservices;

struct Service
{
    virtual ~Service() = default;
};
struct ServiceImpl : Service
{
};

TEST(StopWithoutMemory, EndsStoppedAndAnswersTheWaiter)
{
    auto framework = FrameworkFactory().NewFramework();
    framework.Start();
    auto context = framework.GetBundleContext();
    // Something to stop, release and clear: a bundle, a service and a use of it.
    auto bundle = context.InstallBundles(FWTEST_BUNDLE_PATH).at(0);
    bundle.Start();
    context.RegisterService<Service>(std::make_shared<ServiceImpl>());
    auto used = bundle.GetBundleContext().GetService(context.GetServiceReference<Service>());
    ASSERT_NE(used, nullptr);
    context.AddBundleListener(
        [](BundleEvent const& event)
        {
            if (event.GetType() == BundleEvent::BUNDLE_STOPPING &&
                event.GetBundle().GetBundleId() == 0)
            {
                t_noMemory = true;
            }
        });

    framework.Stop();
    auto const stopped = framework.WaitForStop(velatest::bound);
    EXPECT_NE(stopped.GetType(), FrameworkEvent::FRAMEWORK_WAIT_TIMEDOUT);
    EXPECT_EQ(framework.GetState(), Bundle::STATE_RESOLVED);
}

} // namespace
