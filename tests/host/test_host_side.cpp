// What the stand-ins offer the service host itself: the events of a run as values, and the
// delivery of a shutdown request through the published handle.
#include "HostTestSupport.h"

#include "hoststub/HostSide.h"
#include "nexa/rcf/common/NexaCommon.h"

#include "connector/ConnectorApi.h"

#include <mutex>
#include <variant>

namespace hosttest
{
namespace
{

namespace event = hoststub::event;
using hoststub::RunEvent;
using hoststub::Scenario;
using hoststub::ShutdownRequest;
using nexa::rcf::common::NexaCommon;

// Each event as one line of text, so that a list of them compares and prints whole.
struct Describe
{
    std::string operator()(const event::RealmHeld& e) const { return "RealmHeld " + e.realm; }
    std::string operator()(const event::RealmJoined& e) const { return "RealmJoined " + e.realm; }
    std::string operator()(const event::ShutdownInterfaceExposed&) const
    {
        return "ShutdownInterfaceExposed";
    }
    std::string operator()(const event::ConnectorSetting& e) const
    {
        return "ConnectorSetting " + e.key + " " + hoststub::textOf(e.value) + " kind " +
               std::to_string(e.value.kind());
    }
    std::string operator()(const event::ConnectorStarted&) const { return "ConnectorStarted"; }
    std::string operator()(const event::Ready&) const { return "Ready"; }
    std::string operator()(const event::RequestDelivered& e) const
    {
        return std::string("RequestDelivered ") + hoststub::nameOf(e.kind);
    }
    std::string operator()(const event::CommonReleased&) const { return "CommonReleased"; }
    std::string operator()(const event::ConnectorStopping& e) const
    {
        return e.step == event::ConnectorStopping::Step::Stop ? "ConnectorStopping Stop"
                                                              : "ConnectorStopping Shutdown";
    }
};

class HostSide : public ScenarioTest
{
protected:
    void SetUp() override
    {
        ScenarioTest::SetUp();
        hoststub::observeRun(
            [this](const RunEvent& e)
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_seen.push_back(std::visit(Describe{}, e));
            });
    }
    void TearDown() override
    {
        hoststub::observeRun(nullptr);
        ScenarioTest::TearDown();
    }

    std::vector<std::string> seen()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_seen;
    }

    std::mutex m_mutex;
    std::vector<std::string> m_seen;
};

class CountingHandle : public nexa::Shutdown
{
public:
    void shutdown(std::vector<std::string>) override { ++requests; }
    void stop() override { ++requests; }
    void terminate() override { ++requests; }
    std::atomic<int> requests{0};
};

TEST_F(HostSide, TheCommonLibraryReportsEachStepOfARunAsAValue)
{
    auto common = std::make_unique<NexaCommon>(cppmicroservices::BundleContext{});
    common->configureRealmID("alpha", nullptr);
    auto handle = std::make_shared<CountingHandle>();
    common->exposeShutdownInterface(handle);
    EXPECT_TRUE(common->publishAgentRegistration());
    Scenario::setResult(HostCall::PublishAgentRegistration, 0);
    EXPECT_FALSE(common->publishAgentRegistration()) << "a failed publication is not ready";
    EXPECT_TRUE(hoststub::deliverShutdown(ShutdownRequest::Terminate));
    common.reset();
    EXPECT_EQ(seen(),
              (std::vector<std::string>{"RealmJoined alpha", "ShutdownInterfaceExposed", "Ready",
                                        "RequestDelivered terminate", "CommonReleased"}));
    EXPECT_EQ(handle->requests, 1);
}

TEST_F(HostSide, TheConnectorReportsItsSettingsStartAndStopSteps)
{
    auto connector = connector::getConnector();
    connector->setOption("securePort", connector::OptionValue(std::uint16_t{8443}));
    connector->setOption("pkeyLocation", connector::OptionValue(std::u16string(u"/k.p12")));
    connector->start();
    connector->stopAsync().get();
    connector->shutdownAsync().get();
    EXPECT_EQ(seen(), (std::vector<std::string>{"ConnectorSetting securePort 8443 kind 1",
                                                "ConnectorSetting pkeyLocation /k.p12 kind 2",
                                                "ConnectorStarted", "ConnectorStopping Stop",
                                                "ConnectorStopping Shutdown"}));
}

TEST_F(HostSide, AHeldRealmIsReportedWithItsName)
{
    const std::string realm = "held-" + std::to_string(::getpid());
    auto holder = std::make_unique<NexaCommon>(cppmicroservices::BundleContext{});
    auto second = std::make_unique<NexaCommon>(cppmicroservices::BundleContext{});
    ASSERT_TRUE(holder->checkForConflictingNexa(realm));
    EXPECT_FALSE(second->checkForConflictingNexa(realm));
    EXPECT_EQ(seen(), (std::vector<std::string>{"RealmHeld " + realm}));
}

TEST_F(HostSide, NoHandleNoDelivery)
{
    EXPECT_FALSE(hoststub::deliverShutdown(ShutdownRequest::Stop));
    EXPECT_TRUE(seen().empty());
}

TEST_F(HostSide, AnEmptyObserverEndsTheReports)
{
    hoststub::observeRun(nullptr);
    NexaCommon(cppmicroservices::BundleContext{}).configureRealmID("alpha", nullptr);
    EXPECT_TRUE(seen().empty());
}

} // namespace
} // namespace hosttest
