// A component that updates its own configuration from Modified: the Modified calls that follow
// come one after the other, each once the one before has returned, on Configuration Admin's
// thread, as with the library.
#include "RuntimeHost.h"

#include "cppmicroservices/Constants.h"
#include "cppmicroservices/ServiceEvent.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>

namespace
{
using namespace cppmicroservices;
using runtimetest::RuntimeHost;

struct UpdateCase
{
    std::string name;
    // What the component does in Modified (support/dsruntime Updater): "update", or "safe".
    std::string how;
};

void PrintTo(const UpdateCase& c, std::ostream* os)
{
    *os << c.name;
}

class UpdateFromModified : public ::testing::TestWithParam<UpdateCase>
{
};

TEST_P(UpdateFromModified, GivesTheNextModifiedOnceTheOneBeforeReturned)
{
    RuntimeHost host;
    host.install(R"j([{"name": "updater", "implementation-class": "dsruntime::Updater",
        "configuration-policy": "require", "configuration-pid": ["updater"],
        "service": {"interfaces": ["dsruntime::Service"]}}])j");
    const std::string how = GetParam().how;
    host.configure("updater", AnyMap{{"count", 0}, {"limit", 3}, {"how", how}});
    auto ref = host.context().GetServiceReference<dsruntime::Service>();
    ASSERT_TRUE(ref);
    ASSERT_TRUE(host.context().GetService(ref)) << "constructed on this thread";
    dsrefs::TakeJournal();
    // The service's properties are set once the last Modified returned: waited for as such.
    std::promise<void> followed;
    std::once_flag once;
    auto token = host.context().AddServiceListener(
        [&](const ServiceEvent& event)
        {
            if (event.GetType() == ServiceEvent::SERVICE_MODIFIED &&
                event.GetServiceReference().GetProperty("count").ToStringNoExcept() == "3")
            {
                std::call_once(once, [&] { followed.set_value(); });
            }
        });
    host.configure("updater", AnyMap{{"count", 1}, {"limit", 3}, {"how", how}});
    const bool modified =
        followed.get_future().wait_for(velatest::bound) == std::future_status::ready;
    host.context().RemoveListener(std::move(token));
    ASSERT_TRUE(modified) << "the service's properties follow";
    EXPECT_EQ(dsrefs::TakeJournal()["updater"],
              "Modified(1)@2 Updated(2) Modified(2)@2 Updated(3) Modified(3)@2")
        << "all on one thread that is not this one";
    auto config = host.admin().GetConfiguration("updater");
    EXPECT_EQ(any_cast<int>(config->GetProperties().at("count")), 3);
    EXPECT_EQ(config->GetChangeCount(), 4u);
}

INSTANTIATE_TEST_SUITE_P(DeclarativeServices, UpdateFromModified,
                         ::testing::Values(UpdateCase{"UpdateWithoutWaiting", "update"},
                                           UpdateCase{"SafeUpdateWaitedOn", "safe"}));

} // namespace
