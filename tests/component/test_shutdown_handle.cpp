#include "ComponentFixture.h"

namespace componenttest
{
namespace
{

using hoststub::Journal;
using hoststub::Scenario;
using hoststub::ShutdownRequest;

void request(nexa::Shutdown& handle, int which)
{
    switch (which % 4)
    {
    case 0:
        handle.shutdown({});
        break;
    case 1:
        handle.shutdown(std::vector<std::string>(1000, "a long argument list that is never read"));
        break;
    case 2:
        handle.stop();
        break;
    default:
        handle.terminate();
        break;
    }
}

class RequestBeforeWait : public ComponentTest, public ::testing::WithParamInterface<int>
{
};

// Delivered straight through the handle while run is held before its wait: the request is not
// lost, and the wait returns at once.
TEST_P(RequestBeforeWait, IsNotLost)
{
    Scenario::blockAt("NexaCommon::publishAgentRegistration");
    RunThread run(*m_daemon, realmArgs());
    ASSERT_TRUE(Scenario::waitUntilBlocked("NexaCommon::publishAgentRegistration", bound));
    const auto handle = Scenario::publishedHandle().lock();
    ASSERT_TRUE(handle);
    request(*handle, GetParam());
    Scenario::release("NexaCommon::publishAgentRegistration");
    EXPECT_EQ(run.result(), 0);
    EXPECT_EQ(Journal::count("ConnectorApi::shutdownAsync"), 1u);
}

INSTANTIATE_TEST_SUITE_P(EachOperation, RequestBeforeWait, ::testing::Values(0, 1, 2, 3));

using ShutdownHandle = ComponentTest;

TEST_F(ShutdownHandle, ManyRequestsFromManyThreadsEndRunOnce)
{
    RunThread run(*m_daemon, realmArgs());
    ASSERT_TRUE(Journal::waitFor("CountDownLatch::wait", bound));
    const auto handle = Scenario::publishedHandle().lock();
    ASSERT_TRUE(handle);
    constexpr int threads = 8;
    constexpr int perThread = 8;
    {
        std::vector<std::thread> requesters;
        for (int t = 0; t < threads; ++t)
        {
            requesters.emplace_back(
                [&handle, t]
                {
                    for (int i = 0; i < perThread; ++i)
                    {
                        request(*handle, t + i);
                    }
                });
        }
        for (auto& requester : requesters)
        {
            requester.join();
        }
    }
    EXPECT_EQ(run.result(), 0);
    EXPECT_EQ(Journal::count("CountDownLatch::countDown"),
              static_cast<std::size_t>(threads * perThread));
    EXPECT_EQ(Journal::count("ConnectorApi::stopAsync"), 1u);
    // A request after run has returned finds an open latch and has no effect.
    handle->stop();
}

TEST_F(ShutdownHandle, RequestAfterAFailedRunHasNoEffect)
{
    Scenario::setResult("NexaCommon::waitForServiceDependencies", 0);
    ASSERT_EQ(runBounded(realmArgs()), -2);
    std::weak_ptr<nexa::Shutdown> weak = Scenario::publishedHandle();
    {
        const auto handle = weak.lock();
        ASSERT_TRUE(handle);
        EXPECT_NO_THROW(handle->terminate());
        EXPECT_NO_THROW(handle->stop());
    }
    // The library's copy keeps the handle until its NexaCommon goes; then the latch goes alone.
    Journal::clear();
    m_daemon->Deactivate(m_context);
    EXPECT_EQ(Journal::calls(), (std::vector<std::string>{"NexaCommon::~NexaCommon",
                                                          "CountDownLatch::~CountDownLatch"}));
    EXPECT_TRUE(weak.expired());
}

TEST_F(ShutdownHandle, TwoRunsHaveIndependentHandles)
{
    std::shared_ptr<nexa::Shutdown> first;
    {
        RunThread run(*m_daemon, realmArgs());
        ASSERT_TRUE(Journal::waitFor("CountDownLatch::wait", bound));
        first = Scenario::publishedHandle().lock();
        ASSERT_TRUE(first);
        first->stop();
        ASSERT_EQ(run.result(), 0);
    }

    m_daemon->Activate(m_context);
    RunThread run(*m_daemon, realmArgs());
    ASSERT_TRUE(Journal::waitFor("CountDownLatch::wait", bound, 2));
    const auto second = Scenario::publishedHandle().lock();
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    // The first handle's latch is open already; requests to it do not reach the second run.
    first->terminate();
    EXPECT_FALSE(run.finished(std::chrono::milliseconds(200)));
    second->shutdown({"x"});
    EXPECT_EQ(run.result(), 0);
}

} // namespace
} // namespace componenttest
