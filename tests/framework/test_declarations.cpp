// What the public headers declare besides the classes, as the library's do: the configuration
// macros, the std::hash specializations, stream operators and the listener helpers.
#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/BundleEvent.h"
#include "cppmicroservices/Framework.h"
#include "cppmicroservices/FrameworkConfig.h"
#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/FrameworkFactory.h"
#include "cppmicroservices/GlobalConfig.h"
#include "cppmicroservices/ListenerFunctors.h"
#include "cppmicroservices/ServiceEvent.h"
#include "cppmicroservices/ServiceRegistration.h"
#include "cppmicroservices/ThreadpoolSafeFuture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <unordered_set>

namespace vela_test
{
// A key type without a std::hash of its own; the macro pair below supplies one.
struct Point
{
    int x;
};
} // namespace vela_test

// The macro pair opens and closes a std::hash specialization, so the line between them is the body
// of its call operator, and arg is the key's name there. It stands outside every namespace because
// it specializes a template of std.
US_HASH_FUNCTION_BEGIN(vela_test::Point)
return std::hash<int>()(arg.x);
US_HASH_FUNCTION_END

namespace
{
using namespace cppmicroservices;

TEST(DeclarationsTest, ConfigurationMacros)
{
    EXPECT_STREQ(US_VERSION_STR, "3.8.12");
    EXPECT_STREQ(CppMicroServices_VERSION_STR, "3.8.12");
    EXPECT_STREQ(US_FRAMEWORK_VERSION_STR, "3.8.12");
    // Weights the parts so that one number checks all three: 3 * 10000 + 8 * 100 + 12 = 30812.
    EXPECT_EQ(US_VERSION_MAJOR * 10000 + US_VERSION_MINOR * 100 + US_VERSION_PATCH, 30812);
    EXPECT_STREQ(US_LIB_PREFIX, "lib");
    EXPECT_STREQ(US_LIB_EXT, ".so");
    // US_STR has to expand its argument before making a string of it; otherwise the text would be
    // the inner macro call, not "ab".
    EXPECT_STREQ(US_STR(US_CONCAT(a, b)), "ab");
    EXPECT_STREQ(US_STR(US_GET_CTX_FUNC(x)), "_us_get_bundle_context_instance_x");
    EXPECT_STREQ(US_STR(US_CREATE_ACTIVATOR_FUNC(x)), "_us_create_activator_x");
#if !defined(US_PLATFORM_LINUX) || !defined(US_PLATFORM_POSIX)
    ADD_FAILURE() << "the platform macros are not defined";
#endif
    int unused = 0;
    US_UNUSED(unused);
    // Both sides hash the int 7, so they agree only if the specialization's body above is what
    // runs.
    EXPECT_EQ(std::hash<vela_test::Point>()(vela_test::Point{7}), std::hash<int>()(7));
}

struct Receiver
{
    void OnService(ServiceEvent const&) { ++services; }
    void OnBundle(BundleEvent const&) { ++bundles; }
    void OnFramework(FrameworkEvent const&) { ++frameworks; }
    int services = 0;
    int bundles = 0;
    int frameworks = 0;
};

void PlainListener(ServiceEvent const&) {}

TEST(DeclarationsTest, ListenerHelpers)
{
    Receiver receiver;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // The helpers are given the receiver's address, so the receiver must outlive the listeners
    // made from it.
    ServiceListener const service = ServiceListenerMemberFunctor(&receiver, &Receiver::OnService);
    BundleListener const bundle = BundleListenerMemberFunctor(&receiver, &Receiver::OnBundle);
    FrameworkListener const framework =
        BindFrameworkListenerToFunctor(&receiver, &Receiver::OnFramework);
#pragma GCC diagnostic pop
    // Default-constructed events are enough, as the handlers only count and never look at their
    // argument.
    service(ServiceEvent());
    bundle(BundleEvent());
    framework(FrameworkEvent());
    EXPECT_EQ(receiver.services + receiver.bundles + receiver.frameworks, 3);

    std::hash<ServiceListener> const hash;
    ServiceListener const plain = PlainListener;
    EXPECT_EQ(hash(plain), hash(plain));
    // An empty listener has no target to hash, so it gets the hash of a null pointer.
    EXPECT_EQ(hash(ServiceListener()), std::hash<void*>()(nullptr));
}

TEST(DeclarationsTest, HashesAndStreamOperators)
{
    static_assert(std::is_same_v<ActualTask, std::packaged_task<void(bool)>>);
    static_assert(std::is_same_v<PostTask, std::packaged_task<void()>>);
    auto framework = FrameworkFactory().NewFramework();
    framework.Start();
    Bundle const& system = framework;
    // The hash depends on the bundle's text, not on an address.
    EXPECT_EQ(std::hash<Bundle>()(system), std::hash<std::string>()("system_bundle"));
    // An invalid bundle has nothing to hash and is refused.
    EXPECT_THROW(std::hash<Bundle>()(Bundle()), std::invalid_argument);

    std::ostringstream pointer;
    std::ostringstream value;
    // Without an overload for Bundle pointers the stream would print an address, and the two texts
    // would differ.
    pointer << &system;
    value << system;
    EXPECT_EQ(pointer.str(), value.str());

    struct Marker
    {
        virtual ~Marker() = default;
    };
    auto context = framework.GetBundleContext();
    auto reg = context.RegisterService<Marker>(std::make_shared<Marker>());
    ServiceRegistrationBase const& base = reg;
    // The same registration goes in twice; it collapses to one element only if hash and equality
    // agree.
    std::unordered_set<ServiceRegistrationBase> regs{base, base};
    EXPECT_EQ(regs.size(), 1u);
    std::ostringstream text;
    text << base;
    EXPECT_EQ(text.str(), "cppmicroservices::ServiceRegistrationBase object");
    reg.Unregister();
    framework.Stop();
    framework.WaitForStop(std::chrono::seconds(10));
}

} // namespace
