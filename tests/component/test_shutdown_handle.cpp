#include "ComponentFixture.h"

#include "ReplacedNew.h"

#include <cstdlib>
#include <new>

// This program's operator new: while a thread records, it notes where each of that thread's
// blocks lies, so that a test can tell which allocation holds the shutdown handle.
namespace
{

struct Block
{
    const char* begin;
    std::size_t size;
};

constexpr std::size_t maxBlocks = 4096;
// Written by run's thread while it records, read by the test after run's thread is joined.
Block g_blocks[maxBlocks];
std::size_t g_blockCount = 0;
thread_local bool t_recording = false;

} // namespace

void* velatest::replacedAllocate(std::size_t size)
{
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr)
    {
        throw std::bad_alloc();
    }
    if (t_recording && g_blockCount < maxBlocks)
    {
        g_blocks[g_blockCount++] = Block{static_cast<const char*>(memory), size};
    }
    return memory;
}

namespace componenttest
{
namespace
{

using hoststub::Journal;
using hoststub::Scenario;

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
    Scenario::blockAt(HostCall::PublishAgentRegistration);
    RunThread run(*m_daemon, realmArgs());
    ASSERT_TRUE(Scenario::waitUntilBlocked(HostCall::PublishAgentRegistration, bound));
    const auto handle = Scenario::publishedHandle().lock();
    ASSERT_TRUE(handle);
    request(*handle, GetParam());
    Scenario::release(HostCall::PublishAgentRegistration);
    EXPECT_EQ(run.result(), toInt(ExitCode::Ended));
    EXPECT_EQ(Journal::count(HostCall::ShutdownAsync), 1u);
}

INSTANTIATE_TEST_SUITE_P(EachOperation, RequestBeforeWait, ::testing::Values(0, 1, 2, 3));

class ShutdownHandle : public ComponentTest
{
protected:
    // What a listener saw of the handle's references, kept here to outlive the listener.
    long m_duringNextCall = 0;
};

// One allocation holds the handle and its reference counts, which come first in it: the handle
// does not start its block. A handle made apart from its counts starts a block of its own.
TEST_F(ShutdownHandle, IsMadeInOneAllocationWithItsReferenceCounts)
{
    g_blockCount = 0;
    // Run's thread records from the call before the handle is made until its publication.
    Scenario::onCall(HostCall::WaitForInProcessDiscoveryAndRegisterAgent,
                     [] { t_recording = true; });
    Scenario::onCall(HostCall::ExposeShutdownInterface, [] { t_recording = false; });
    Scenario::setResult(HostCall::WaitForServiceDependencies, 0);
    ASSERT_EQ(runBounded(realmArgs()), toInt(ExitCode::ServiceDependenciesMissing));

    const auto handle = Scenario::publishedHandle().lock();
    ASSERT_TRUE(handle);
    const auto* const object = static_cast<const char*>(dynamic_cast<const void*>(handle.get()));
    // The latest block that covers the handle is its own: an earlier one there was freed first.
    const Block* holder = nullptr;
    for (std::size_t i = 0; i < g_blockCount; ++i)
    {
        const Block& block = g_blocks[i];
        if (block.begin <= object && object < block.begin + block.size)
        {
            holder = &block;
        }
    }
    ASSERT_NE(holder, nullptr) << "the handle was not allocated between the two calls";
    EXPECT_LT(holder->begin, object) << "the handle starts its own block: its reference counts "
                                        "were allocated apart";
    EXPECT_LE(object + sizeof(nexa::Shutdown), holder->begin + holder->size);
}

// The pointer handed to exposeShutdownInterface is a temporary: by the next call run holds the
// handle through its own reference alone, besides what the library keeps.
TEST_F(ShutdownHandle, RunKeepsOnlyItsOwnReferenceOnceThePublicationReturns)
{
    Scenario::onCall(HostCall::WaitForServiceDependencies, [this]
                     { m_duringNextCall = Scenario::publishedHandle().lock().use_count() - 1; });
    Scenario::setResult(HostCall::WaitForServiceDependencies, 0);
    ASSERT_EQ(runBounded(realmArgs()), toInt(ExitCode::ServiceDependenciesMissing));

    // After run, only the library's references are left.
    const long libraryOnly = Scenario::publishedHandle().lock().use_count() - 1;
    EXPECT_GE(libraryOnly, 1);
    EXPECT_EQ(m_duringNextCall - libraryOnly, 1) << "run held more than its own reference";
}

TEST_F(ShutdownHandle, ManyRequestsFromManyThreadsEndRunOnce)
{
    RunThread run(*m_daemon, realmArgs());
    ASSERT_TRUE(Journal::waitFor(HostCall::LatchWait, bound));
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
    EXPECT_EQ(run.result(), toInt(ExitCode::Ended));
    EXPECT_EQ(Journal::count(HostCall::LatchCountDown),
              static_cast<std::size_t>(threads * perThread));
    EXPECT_EQ(Journal::count(HostCall::StopAsync), 1u);
    // A request after run has returned finds an open latch and has no effect.
    handle->stop();
}

TEST_F(ShutdownHandle, RequestAfterAFailedRunHasNoEffect)
{
    Scenario::setResult(HostCall::WaitForServiceDependencies, 0);
    ASSERT_EQ(runBounded(realmArgs()), toInt(ExitCode::ServiceDependenciesMissing));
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
    EXPECT_EQ(Journal::calls(),
              (std::vector<HostCall>{HostCall::NexaCommonDestructor, HostCall::LatchDestructor}));
    EXPECT_TRUE(weak.expired());
}

TEST_F(ShutdownHandle, TwoRunsHaveIndependentHandles)
{
    std::shared_ptr<nexa::Shutdown> first;
    {
        RunThread run(*m_daemon, realmArgs());
        ASSERT_TRUE(Journal::waitFor(HostCall::LatchWait, bound));
        first = Scenario::publishedHandle().lock();
        ASSERT_TRUE(first);
        first->stop();
        ASSERT_EQ(run.result(), toInt(ExitCode::Ended));
    }

    m_daemon->Activate(m_context);
    RunThread run(*m_daemon, realmArgs());
    ASSERT_TRUE(Journal::waitFor(HostCall::LatchWait, bound, 2));
    const auto second = Scenario::publishedHandle().lock();
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    // The first handle's latch is open already; requests to it do not reach the second run.
    first->terminate();
    EXPECT_FALSE(run.finished(std::chrono::milliseconds(200)));
    second->shutdown({"x"});
    EXPECT_EQ(run.result(), toInt(ExitCode::Ended));
}

} // namespace
} // namespace componenttest
