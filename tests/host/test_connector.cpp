#include "HostTestSupport.h"

#include "connector/ConnectorApi.h"
#include "hoststub/ConnectorProbe.h"

#include <future>
#include <stdexcept>

namespace hosttest
{
namespace
{

using connector::OptionValue;
using hoststub::Entry;
using hoststub::Journal;
using hoststub::Scenario;

using ConnectorTest = ScenarioTest;

TEST_F(ConnectorTest, EveryReferenceIsToTheOneConnectorAndItsReleaseIsJournaled)
{
    auto first = connector::getConnector();
    auto second = connector::getConnector();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first.get(), second.get());
    auto copyOfFirst = first;
    first.reset();
    EXPECT_EQ(Journal::count(HostCall::ConnectorReferenceRelease), 0u) << "a copy is still held";
    copyOfFirst.reset();
    EXPECT_EQ(Journal::count(HostCall::ConnectorReferenceRelease), 1u);
    second.reset();
    EXPECT_EQ(Journal::calls(),
              (std::vector<HostCall>{HostCall::GetConnector, HostCall::ConnectorReference,
                                     HostCall::GetConnector, HostCall::ConnectorReference,
                                     HostCall::ConnectorReferenceRelease,
                                     HostCall::ConnectorReferenceRelease}));
}

TEST_F(ConnectorTest, KeepsItsSettingsUntilReset)
{
    auto connector = connector::getConnector();
    connector->setOption("securePort", OptionValue(std::uint16_t{443}));
    // Setting a key again replaces its value, so the read below gives 8443 and not 443.
    connector->setOption("securePort", OptionValue(std::uint16_t{8443}));
    connector->start();
    EXPECT_EQ(connector->getOption("securePort").port(), 8443);
    EXPECT_TRUE(connector->isStarted());
    try
    {
        connector->getOption("pkeyLocation");
        ADD_FAILURE() << "an unset key was answered";
    }
    catch (const std::out_of_range& error)
    {
        EXPECT_NE(std::string(error.what()).find("pkeyLocation"), std::string::npos);
    }

    // The reset reaches the connector although a reference is still held: it clears the options
    // and the started state.
    Scenario::reset();
    EXPECT_FALSE(connector->isStarted());
    EXPECT_THROW(connector->getOption("securePort"), std::out_of_range);
}

TEST_F(ConnectorTest, EmptyConnectorOnRequest)
{
    Scenario::setEmptyConnector(true);
    EXPECT_EQ(connector::getConnector(), nullptr);
    EXPECT_EQ(Journal::calls(), std::vector<HostCall>{HostCall::GetConnector});
}

struct Refused : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

TEST_F(ConnectorTest, ScriptedFailuresComeBeforeTheEffect)
{
    auto connector = connector::getConnector();
    Scenario::throwAt(HostCall::SetOption, std::make_exception_ptr(Refused("no")));
    EXPECT_THROW(connector->setOption("pkeyLocation", OptionValue(std::u16string(u"/k"))), Refused);
    EXPECT_THROW(connector->getOption("pkeyLocation"), std::out_of_range);
    Scenario::throwAt(HostCall::Start, std::make_exception_ptr(Refused("no")));
    EXPECT_THROW(connector->start(), Refused);
    EXPECT_FALSE(connector->isStarted());
    Scenario::throwAt(HostCall::StopAsync, std::make_exception_ptr(Refused("no")));
    EXPECT_THROW(connector->stopAsync(), Refused);
    Scenario::throwAt(HostCall::GetConnector, std::make_exception_ptr(Refused("no")));
    EXPECT_THROW(connector::getConnector(), Refused);
}

TEST_F(ConnectorTest, BlockedStartWaitsForRelease)
{
    auto connector = connector::getConnector();
    Scenario::blockAt(HostCall::Start);
    auto start = std::async(std::launch::async, [&connector] { return connector->start(); });
    ASSERT_TRUE(Scenario::waitUntilBlocked(HostCall::Start, bound));
    EXPECT_FALSE(connector->isStarted());
    Scenario::release(HostCall::Start);
    ASSERT_EQ(start.wait_for(bound), std::future_status::ready);
    EXPECT_TRUE(connector->isStarted());
}

TEST_F(ConnectorTest, JournalsSettingsStartAndStops)
{
    auto connector = connector::getConnector();
    connector->setOption("certificateLocation", OptionValue(std::u16string(u"/c.pem")));
    connector->start();
    connector->stopAsync().get();
    connector->shutdownAsync().get();
    const std::vector<Entry> expected{{HostCall::GetConnector, {}},
                                      {HostCall::ConnectorReference, {}},
                                      {HostCall::SetOption, {"certificateLocation", "/c.pem", "2"}},
                                      {HostCall::Start, {}},
                                      {HostCall::StopAsync, {}},
                                      {HostCall::ShutdownAsync, {}}};
    EXPECT_EQ(Journal::entries(), expected);
}

TEST_F(ConnectorTest, FutureScriptsAreChecked)
{
    EXPECT_THROW(Scenario::setFuture(HostCall::Start, {}), std::invalid_argument);
    hoststub::FutureScript never;
    never.status = 0;
    EXPECT_THROW(Scenario::setFuture(HostCall::StopAsync, never), std::invalid_argument);
    hoststub::FutureScript backwards;
    backwards.delay = -1ms;
    EXPECT_THROW(Scenario::setFuture(HostCall::StopAsync, backwards), std::invalid_argument);
}

} // namespace
} // namespace hosttest
