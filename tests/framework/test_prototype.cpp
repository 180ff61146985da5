// Services of each scope through ServiceObjects and BundleContext::GetService: which objects the
// factory makes for each GetService and gets back at each release, and at unregistration.
#include "StartedFramework.h"

#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/Constants.h"
#include "cppmicroservices/Framework.h"
#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/FrameworkFactory.h"
#include "cppmicroservices/PrototypeServiceFactory.h"
#include "cppmicroservices/ServiceObjects.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
using namespace cppmicroservices;

struct Counted
{
    virtual ~Counted() = default;
};

// Adds nothing to its base: the tests compare the addresses of these objects, never their
// contents.
struct CountedImpl : Counted
{
};

// Counts the objects it makes and gets back.
template <class Base>
class CountingFactory : public Base
{
public:
    // Each call makes a new object, so two equal pointers in a test mean that the framework called
    // the factory once and shared the result.
    InterfaceMapConstPtr GetService(Bundle const&, ServiceRegistrationBase const&) override
    {
        ++made;
        return MakeInterfaceMap<Counted>(std::make_shared<CountedImpl>());
    }
    void UngetService(Bundle const&, ServiceRegistrationBase const&,
                      InterfaceMapConstPtr const&) override
    {
        ++givenBack;
    }
    // No test of this fixture starts a thread, so plain ints are enough for the counts.
    int made = 0;
    int givenBack = 0;
};

class ScopeTest : public velatest::StartedFrameworkTest
{
protected:
    // Base is deduced from the argument. The cast gives factories of both kinds the same static
    // type, so the framework can tell a prototype factory only by the object behind the pointer.
    template <class Base>
    ServiceRegistration<Counted> RegisterFactory(std::shared_ptr<CountingFactory<Base>> const& f,
                                                 ServiceProperties props = {})
    {
        return context.RegisterService<Counted>(std::static_pointer_cast<ServiceFactory>(f), props);
    }
};

TEST_F(ScopeTest, APrototypeFactoryIsOfPrototypeScope)
{
    auto factory = std::make_shared<CountingFactory<PrototypeServiceFactory>>();
    auto reg = RegisterFactory(factory);
    EXPECT_EQ(any_cast<std::string>(reg.GetReference().GetProperty(Constants::SERVICE_SCOPE)),
              Constants::SCOPE_PROTOTYPE);
    // The same registration call with the other base gives bundle scope, so the difference comes
    // from the factory's class alone.
    auto plain = RegisterFactory(std::make_shared<CountingFactory<ServiceFactory>>());
    EXPECT_EQ(any_cast<std::string>(plain.GetReference().GetProperty(Constants::SERVICE_SCOPE)),
              Constants::SCOPE_BUNDLE);
}

// The two objects are independent: releasing the pointer to one gives that one back at once,
// whatever happens to the other.
TEST_F(ScopeTest, ServiceObjectsOfAPrototypeMakeAnObjectForEachGetService)
{
    auto factory = std::make_shared<CountingFactory<PrototypeServiceFactory>>();
    auto reg = RegisterFactory(factory);
    auto objects = context.GetServiceObjects(reg.GetReference());
    auto first = objects.GetService();
    auto second = objects.GetService();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(factory->made, 2);
    // Its own objects do not make the bundle a user of the service.
    EXPECT_TRUE(reg.GetReference().GetUsingBundles().empty());
    first.reset();
    EXPECT_EQ(factory->givenBack, 1);
    second.reset();
    EXPECT_EQ(factory->givenBack, 2);
    EXPECT_EQ(objects.GetServiceReference(), reg.GetReference());
}

// Both calls return the same object, and the factory gets it back only when the last pointer to it
// is gone. So the count stays 0 after the first reset and becomes 1 after the second.
TEST_F(ScopeTest, ServiceObjectsOfABundleScopeOrSingletonShareOneObject)
{
    auto factory = std::make_shared<CountingFactory<ServiceFactory>>();
    auto reg = RegisterFactory(factory);
    auto objects = context.GetServiceObjects(reg.GetReference());
    auto first = objects.GetService();
    auto second = objects.GetService();
    EXPECT_EQ(first, second);
    EXPECT_EQ(factory->made, 1);
    first.reset();
    EXPECT_EQ(factory->givenBack, 0);
    second.reset();
    EXPECT_EQ(factory->givenBack, 1);

    // A singleton has no factory whose calls could be counted, so only the identity of the object
    // is checked.
    auto singleton = context.RegisterService<Counted>(std::make_shared<CountedImpl>());
    auto singletonObjects = context.GetServiceObjects(singleton.GetReference());
    EXPECT_EQ(singletonObjects.GetService(), singletonObjects.GetService());
}

// Through the context, a prototype is as a bundle-scope service; its ServiceObjects' own
// objects come besides.
TEST_F(ScopeTest, GetServiceOfAPrototypeMakesOneObjectForTheBundle)
{
    auto factory = std::make_shared<CountingFactory<PrototypeServiceFactory>>();
    auto reg = RegisterFactory(factory);
    auto first = context.GetService(reg.GetReference());
    auto second = context.GetService(reg.GetReference());
    EXPECT_EQ(first, second);
    EXPECT_EQ(factory->made, 1);
    // The ServiceObjects is a temporary that is gone after this statement. The object it made
    // stays with its pointer and is not given back until own is reset below.
    auto own = context.GetServiceObjects(reg.GetReference()).GetService();
    EXPECT_NE(own, first);
    EXPECT_EQ(factory->made, 2);
    first.reset();
    second.reset();
    // Two pointers from the context stood for one object, so their release counts once. The object
    // held by own is not part of it.
    EXPECT_EQ(factory->givenBack, 1);
    own.reset();
    EXPECT_EQ(factory->givenBack, 2);
}

// Unregistering gives both objects back to the factory while the caller still holds them. The
// later resets must then leave the count at 2, or the factory would get the same object twice.
TEST_F(ScopeTest, UnregisteringAPrototypeGivesBackWhatIsStillHeld)
{
    auto factory = std::make_shared<CountingFactory<PrototypeServiceFactory>>();
    auto reg = RegisterFactory(factory);
    auto objects = context.GetServiceObjects(reg.GetReference());
    auto held = objects.GetService();
    auto other = objects.GetService();
    reg.Unregister();
    EXPECT_EQ(factory->givenBack, 2);
    EXPECT_NE(held, nullptr) << "a caller's object stays usable";
    held.reset();
    other.reset();
    EXPECT_EQ(factory->givenBack, 2);
    // The ServiceObjects itself outlives the service and answers with null instead of throwing.
    EXPECT_EQ(objects.GetService(), nullptr);
}

// A bundle's stop leaves the objects its ServiceObjects made to whoever holds them: each is
// given back when its pointer is released, once.
TEST_F(ScopeTest, APrototypeObjectOutlivesItsBundlesStopUntilReleased)
{
    auto factory = std::make_shared<CountingFactory<PrototypeServiceFactory>>();
    // The framework's own context registers the service and the installed bundle only uses it, so
    // stopping that bundle does not unregister the service.
    auto reg = RegisterFactory(factory);
    auto bundle = context.InstallBundles(FWTEST_BUNDLE_PATH).at(0);
    bundle.Start();
    auto objects = bundle.GetBundleContext().GetServiceObjects(reg.GetReference());
    auto held = objects.GetService();
    auto released = objects.GetService();
    // One object is released before the stop and one after it, so the count can show that the stop
    // itself adds nothing: 1 before, 1 after, and 2 once held is reset.
    released.reset();
    EXPECT_EQ(factory->givenBack, 1);

    bundle.Stop();
    EXPECT_EQ(factory->givenBack, 1);
    held.reset();
    EXPECT_EQ(factory->givenBack, 2);
    // Nothing is held any more, so unregistration has nothing left to give back.
    reg.Unregister();
    EXPECT_EQ(factory->givenBack, 2);
    bundle.Uninstall();
}

} // namespace
