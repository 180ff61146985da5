#include "HostTestSupport.h"

#include "agent/utils/CountDownLatch.h"

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace hosttest
{
namespace
{

using agent::utils::CountDownLatch;

// Waits on a latch on a thread of its own. A waiter that never returns is left behind (with the
// latch it shares) rather than joined, so that a broken latch fails the test instead of hanging it.
class Waiter
{
public:
    explicit Waiter(std::shared_ptr<CountDownLatch> latch) : m_shared(std::make_shared<Shared>())
    {
        m_shared->latch = std::move(latch);
        m_thread = std::thread(
            [shared = m_shared]
            {
                shared->latch->wait();
                std::lock_guard<std::mutex> lock(shared->mutex);
                shared->done = true;
                shared->doneChanged.notify_all();
            });
    }
    ~Waiter()
    {
        if (returnedWithin(bound))
        {
            m_thread.join();
        }
        else
        {
            ADD_FAILURE() << "a waiter was still blocked at the end of the test";
            m_thread.detach();
        }
    }
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    bool returnedWithin(std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(m_shared->mutex);
        return m_shared->doneChanged.wait_for(lock, timeout, [this] { return m_shared->done; });
    }
    bool returned()
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        return m_shared->done;
    }

private:
    struct Shared
    {
        std::shared_ptr<CountDownLatch> latch;
        std::mutex mutex;
        std::condition_variable doneChanged;
        bool done = false;
    };
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};

using LatchTest = ScenarioTest;

struct CountCase
{
    const char* name;
    std::uint32_t count;
    int downsBeforeWait;
    int downsWhileWaiting;
};

// Test names carry the case name; gtest shows nothing else of it.
void PrintTo(const CountCase& c, std::ostream* os)
{
    *os << c.name;
}

class LatchCounts : public ScenarioTest, public ::testing::WithParamInterface<CountCase>
{
};

// The waiter must not return before the count reaches zero, and must return once it has, however
// the count-downs are spread around the start of the wait, and however many extra come.
TEST_P(LatchCounts, OpensExactlyWhenTheCountReachesZero)
{
    const CountCase& c = GetParam();
    auto latch = std::make_shared<CountDownLatch>(c.count);
    int left = static_cast<int>(c.count);
    for (int i = 0; i < c.downsBeforeWait; ++i, --left)
    {
        latch->countDown();
    }
    Waiter waiter(latch);
    for (int i = 0; i < c.downsWhileWaiting; ++i, --left)
    {
        if (left > 0)
        {
            EXPECT_FALSE(waiter.returned()) << "opened with " << left << " to go";
        }
        latch->countDown();
    }
    ASSERT_TRUE(waiter.returnedWithin(bound));
    // Open stays open: a second wait returns too, and counting on does not close it.
    latch->countDown();
    Waiter again(latch);
    EXPECT_TRUE(again.returnedWithin(bound));
}

INSTANTIATE_TEST_SUITE_P(Cases, LatchCounts,
                         ::testing::Values(CountCase{"ZeroCount", 0, 0, 0},
                                           CountCase{"DownBeforeWait", 1, 1, 0},
                                           CountCase{"DownWhileWaiting", 1, 0, 1},
                                           CountCase{"Split", 3, 1, 2},
                                           CountCase{"OverCountBeforeWait", 1, 5, 0},
                                           CountCase{"OverCountWhileWaiting", 2, 0, 7},
                                           CountCase{"LargeCount", 100, 40, 60}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ThreadCase
{
    const char* name;
    std::uint32_t count;
    int threads;
    int downsPerThread;
    int waiters;
};

// Test names carry the case name; gtest shows nothing else of it.
void PrintTo(const ThreadCase& c, std::ostream* os)
{
    *os << c.name;
}

class LatchThreads : public ScenarioTest, public ::testing::WithParamInterface<ThreadCase>
{
protected:
    void SetUp() override
    {
        ScenarioTest::SetUp();
        // Thousands of entries would only slow the threads down.
        hoststub::Journal::setEnabled(false);
    }
};

TEST_P(LatchThreads, ConcurrentCountDownsOpenEveryWaiter)
{
    const ThreadCase& c = GetParam();
    auto latch = std::make_shared<CountDownLatch>(c.count);
    std::vector<std::unique_ptr<Waiter>> waiters;
    for (int i = 0; i < c.waiters; ++i)
    {
        waiters.push_back(std::make_unique<Waiter>(latch));
    }
    std::vector<std::thread> counters;
    for (int t = 0; t < c.threads; ++t)
    {
        counters.emplace_back(
            [&latch, &c]
            {
                for (int i = 0; i < c.downsPerThread; ++i)
                {
                    latch->countDown();
                }
            });
    }
    for (auto& counter : counters)
    {
        counter.join();
    }
    for (auto& waiter : waiters)
    {
        EXPECT_TRUE(waiter->returnedWithin(bound));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LatchThreads,
                         ::testing::Values(ThreadCase{"Exact", 1000, 8, 125, 4},
                                           ThreadCase{"OverCounted", 1000, 8, 400, 4},
                                           ThreadCase{"OneEachFromManyThreads", 32, 64, 1, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LatchTest, LatchJournalsItsLifeWhileTheJournalIsOn)
{
    {
        CountDownLatch latch(1);
        latch.countDown();
        latch.wait();
    }
    const std::vector<hoststub::Entry> expected{{HostCall::LatchConstructor, {"1"}},
                                                {HostCall::LatchCountDown, {}},
                                                {HostCall::LatchWait, {}},
                                                {HostCall::LatchDestructor, {}}};
    EXPECT_EQ(hoststub::Journal::entries(), expected);

    hoststub::Journal::clear();
    hoststub::Journal::setEnabled(false);
    {
        CountDownLatch latch(1);
        latch.countDown();
        latch.wait();
    }
    EXPECT_TRUE(hoststub::Journal::entries().empty());
}

// A scripted failure of countDown comes before the count changes: the latch stays closed.
TEST_F(LatchTest, ScriptedCountDownFailureLeavesTheCount)
{
    auto latch = std::make_shared<CountDownLatch>(1);
    hoststub::Scenario::throwAt(HostCall::LatchCountDown,
                                std::make_exception_ptr(std::runtime_error("latch broke")));
    EXPECT_THROW(latch->countDown(), std::runtime_error);
    Waiter waiter(latch);
    EXPECT_FALSE(waiter.returned());
    latch->countDown();
    EXPECT_TRUE(waiter.returnedWithin(bound));
}

} // namespace
} // namespace hosttest
