// Allocation failure around the shutdown handle. This program replaces the global operator new
// with one that can fail the K-th allocation made on one thread after a marker; the marker is
// the journal entry of the call just before the handle is made. Every K from 1 up to the first
// that lands after the publication is tried, so each allocation between the two, the handle's
// own among them, fails once: std::bad_alloc must reach run's caller unchanged, with nothing
// published and nothing called after.
#include "Harness.h"
#include "ReplacedNew.h"

#include <cstdlib>
#include <new>

namespace
{

// Allocations to let through on this thread before one fails; 0 means none is to fail.
thread_local long t_allowed = 0;
thread_local bool t_armed = false;

void* allocate(std::size_t size)
{
    if (t_armed)
    {
        if (t_allowed == 0)
        {
            t_armed = false; // one failure; the unwinding that follows may allocate again
            throw std::bad_alloc();
        }
        --t_allowed;
    }
    if (void* p = std::malloc(size == 0 ? 1 : size))
    {
        return p;
    }
    throw std::bad_alloc();
}

} // namespace

void* velatest::replacedAllocate(std::size_t size)
{
    return allocate(size);
}

namespace reliability
{
namespace
{

using hoststub::Journal;
using hoststub::Scenario;

const HostCall marker = HostCall::WaitForInProcessDiscoveryAndRegisterAgent;

using AllocationFailure = ComponentHarness;

TEST_F(AllocationFailure, AtEachAllocationUpToThePublicationOfTheHandle)
{
    int failedBeforePublication = 0;
    bool reachedPublication = false;
    for (long k = 0; k < 10000 && !reachedPublication; ++k)
    {
        if (k > 0)
        {
            Scenario::reset();
            m_daemon->Activate(m_context);
            Journal::clear();
        }
        // The action runs on the calling thread, which for the marker is run's thread.
        Scenario::onCall(marker,
                         [k]
                         {
                             t_allowed = k;
                             t_armed = true;
                         });
        // No request is scripted: every K here fails run before its wait, and a K that does
        // not is past the window and ends the loop (the bounded join releases that run).
        bool threwBadAlloc = false;
        std::optional<int> code;
        {
            std::packaged_task<int()> task(
                [this]
                {
                    struct Disarm
                    {
                        ~Disarm() { t_armed = false; } // storing the result must not fail
                    } disarm;
                    return m_daemon->run(realmArgs());
                });
            auto result = task.get_future();
            std::thread runner(std::move(task));
            const bool ended = result.wait_for(bound) == std::future_status::ready;
            if (!ended)
            {
                hoststub::deliverShutdown(hoststub::ShutdownRequest::Stop);
            }
            runner.join();
            try
            {
                code = result.get();
            }
            catch (const std::bad_alloc& e)
            {
                threwBadAlloc = typeid(e) == typeid(std::bad_alloc);
            }
            catch (const std::exception& e)
            {
                ADD_FAILURE() << "K=" << k << ": run threw " << typeid(e).name() << ": "
                              << e.what();
            }
        }

        const auto calls = Journal::calls();
        const auto made = [&calls](HostCall call)
        { return std::find(calls.begin(), calls.end(), call) != calls.end(); };
        if (made(HostCall::WaitForServiceDependencies))
        {
            // The K-th allocation came after the publication: the window is covered.
            reachedPublication = true;
            break;
        }
        ASSERT_TRUE(threwBadAlloc) << "K=" << k << ": std::bad_alloc did not reach the caller"
                                   << (code ? ", run returned " + std::to_string(*code) : "")
                                   << render(Journal::entries());
        ++failedBeforePublication;
        // Failed before the publication was asked for: the library holds no handle. (A failure
        // inside exposeShutdownInterface is the library's own to clean up.)
        if (!made(HostCall::ExposeShutdownInterface))
        {
            EXPECT_TRUE(Scenario::publishedHandle().expired()) << "K=" << k;
        }
        // Whatever part of the handle came into being went with run, unless the library holds
        // the handle: the latch lives exactly as long as someone can still reach it.
        const std::size_t heldByLibrary = Scenario::publishedHandle().expired() ? 0 : 1;
        EXPECT_EQ(Journal::count(HostCall::LatchConstructor),
                  Journal::count(HostCall::LatchDestructor) + heldByLibrary)
            << "K=" << k << render(Journal::entries());
        m_daemon->Deactivate(m_context);
        m_daemon = std::make_shared<nexa::rcf::vela::NexaVelaDaemon>(m_properties, m_admin);
    }
    EXPECT_TRUE(reachedPublication);
    // At least the handle's own allocation lies in the window.
    EXPECT_GE(failedBeforePublication, 1);
    std::cout << failedBeforePublication << " allocations failed one by one before publication"
              << std::endl;
}

} // namespace
} // namespace reliability
