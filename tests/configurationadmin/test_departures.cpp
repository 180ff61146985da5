// Where the library's Configuration Admin has a fault that ours mends (docs/departures.md): a
// callback that waits for the very change it is told about (the library hangs for good), and a
// removal racing an update, a registration or the pid's next object (the library can leave a
// managed service with the properties of a configuration that is gone, or without those of the
// one that is there). These pass on ours; the lane against the real library leaves them out.
#include "CmTestSupport.h"

#include "cppmicroservices/ThreadpoolSafeFuture.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace
{
using namespace cmtest;
using cppmicroservices::ServiceRegistration;
using cppmicroservices::ThreadpoolSafeFuture;

// A listener that runs a hook in each event.
class HookListener final : public ConfigurationListener
{
public:
    void configurationEvent(ConfigurationEvent const& event) override
    {
        if (hook)
        {
            hook(event);
        }
    }

    std::function<void(ConfigurationEvent const&)> hook;
};

// Lets `pairs` pairs of threads go at once, each pair running first(i) and second(i).
void RaceInPairs(std::size_t pairs, std::function<void(std::size_t)> const& first,
                 std::function<void(std::size_t)> const& second)
{
    std::atomic<std::size_t> arrived{0};
    auto together = [&arrived, pairs]
    {
        ++arrived;
        while (arrived < 2 * pairs)
        {
            std::this_thread::yield();
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < pairs; ++i)
    {
        threads.emplace_back(
            [&, i]
            {
                together();
                first(i);
            });
        threads.emplace_back(
            [&, i]
            {
                together();
                second(i);
            });
    }
    for (auto& thread : threads)
    {
        thread.join();
    }
}

// The last call that `who` got about `pid` (empty for a managed service's), or a call "none".
Call LastCall(std::vector<Call> const& calls, std::string const& who, std::string const& pid)
{
    auto it = std::find_if(calls.rbegin(), calls.rend(),
                           [&](Call const& c) { return c.who == who && c.pid == pid; });
    return it == calls.rend() ? Call{who, "none", pid} : *it;
}

class CmDepartures : public CmFixture
{
protected:
    void SetUp() override
    {
        CmFixture::SetUp();
        hooked = std::make_shared<HookListener>();
        hookedReg = Register<ConfigurationListener>(hooked, {});
    }

    // A listener and a managed service for each of the pids `prefix` 0 to pairs - 1, all
    // writing to the journal under their pid; unregistered at the end of the test.
    void RecordPids(std::string const& prefix, std::size_t pairs)
    {
        recorders.push_back(Register<ConfigurationListener>(
            std::make_shared<RecordingListener>(journal, "listener"), {}));
        for (std::size_t i = 0; i < pairs; ++i)
        {
            auto pid = prefix + std::to_string(i);
            managed.push_back(Register<ManagedService>(
                std::make_shared<RecordingManagedService>(journal, pid), PidProperty(pid)));
        }
    }

    void TearDown() override
    {
        for (auto& registration : managed)
        {
            registration.Unregister();
        }
        for (auto& registration : recorders)
        {
            registration.Unregister();
        }
        hookedReg.Unregister();
        CmFixture::TearDown();
    }

    std::shared_ptr<HookListener> hooked;
    ServiceRegistration<ConfigurationListener> hookedReg;
    std::vector<ServiceRegistration<ConfigurationListener>> recorders;
    std::vector<ServiceRegistration<ManagedService>> managed;
};

TEST_F(CmDepartures, ACallbackWaitingForTheChangeItIsToldAboutGetsAnErrorInsteadOfAHang)
{
    std::promise<std::shared_ptr<ThreadpoolSafeFuture>> handOver;
    auto own = handOver.get_future().share();
    std::promise<std::string> outcome;
    hooked->hook = [&](ConfigurationEvent const& event)
    {
        if (event.getPid() != "self")
        {
            return;
        }
        try
        {
            own.get()->get();
            outcome.set_value("returned");
        }
        catch (std::system_error const& e)
        {
            outcome.set_value(e.code() == std::errc::resource_deadlock_would_occur
                                  ? "resource_deadlock_would_occur"
                                  : e.what());
        }
    };
    auto future = admin->GetConfiguration("self")->SafeUpdate(AnyMap{{"k", 1}});
    handOver.set_value(future);
    auto result = outcome.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(result.get(), "resource_deadlock_would_occur");
    EXPECT_EQ(future->wait_for(10000), std::future_status::ready);
    hooked->hook = nullptr;
}

TEST_F(CmDepartures, AnUpdateRacingARemovalEndsRemovedForEveryone)
{
    // Several configurations race at once, each an Update against a Remove; either order ends
    // removed, as an Update after the Remove throws.
    constexpr std::size_t pairs = 8;
    RecordPids("raced.", pairs);
    for (int run = 0; run < 200; ++run)
    {
        SCOPED_TRACE("run " + std::to_string(run));
        std::vector<std::shared_ptr<Configuration>> configs;
        for (std::size_t i = 0; i < pairs; ++i)
        {
            configs.push_back(admin->GetConfiguration("raced." + std::to_string(i)));
            configs.back()->Update(AnyMap{{"run", run}});
        }
        RaceInPairs(
            pairs,
            [&](std::size_t i)
            {
                try
                {
                    configs[i]->Update(AnyMap{{"run", run}, {"late", true}});
                }
                catch (std::runtime_error const&)
                {
                    // Removed first.
                }
            },
            [&](std::size_t i) { configs[i]->Remove(); });
        Flush();
        auto const calls = journal.Take();
        for (std::size_t i = 0; i < pairs; ++i)
        {
            auto const pid = "raced." + std::to_string(i);
            ASSERT_TRUE(admin->ListConfigurations("(pid=" + pid + ")").empty());
            ASSERT_EQ(LastCall(calls, pid, ""), (Call{pid, "Updated", "", EmptyMap()}));
            ASSERT_EQ(LastCall(calls, "listener", pid), (Call{"listener", "CM_DELETED", pid}));
        }
    }
}

TEST_F(CmDepartures, ARemovalRacingTheNextObjectOfItsPidEndsAsTheAdminDoes)
{
    // Several configurations race at once, each a Remove against an Update of whatever object
    // the pid yields, retried until one takes it: the old object before its removal, or the next.
    constexpr std::size_t pairs = 8;
    RecordPids("renewed.", pairs);
    for (int run = 0; run < 200; ++run)
    {
        SCOPED_TRACE("run " + std::to_string(run));
        std::vector<std::shared_ptr<Configuration>> configs;
        for (std::size_t i = 0; i < pairs; ++i)
        {
            configs.push_back(admin->GetConfiguration("renewed." + std::to_string(i)));
            configs.back()->Update(AnyMap{{"run", run}});
        }
        RaceInPairs(
            pairs, [&](std::size_t i) { configs[i]->Remove(); },
            [&](std::size_t i)
            {
                for (int attempt = 0; attempt < 1000000; ++attempt)
                {
                    try
                    {
                        admin->GetConfiguration("renewed." + std::to_string(i))
                            ->Update(AnyMap{{"run", run}, {"renewed", true}});
                        return;
                    }
                    catch (std::runtime_error const&)
                    {
                        // Removed, not yet forgotten: the pid yields the next object soon.
                    }
                }
            });
        Flush();
        auto const calls = journal.Take();
        for (std::size_t i = 0; i < pairs; ++i)
        {
            auto const pid = "renewed." + std::to_string(i);
            auto const listed = admin->ListConfigurations("(pid=" + pid + ")");
            auto const properties = listed.empty() ? EmptyMap() : listed.front()->GetProperties();
            ASSERT_EQ(LastCall(calls, pid, ""), (Call{pid, "Updated", "", properties}));
            ASSERT_EQ(LastCall(calls, "listener", pid),
                      (Call{"listener", listed.empty() ? "CM_DELETED" : "CM_UPDATED", pid}));
            if (!listed.empty())
            {
                listed.front()->Remove();
            }
        }
    }
}

TEST_F(CmDepartures, ARegistrationRacingARemovalEndsUnconfigured)
{
    // Several registrations race at once, each against the removal of its configuration.
    constexpr std::size_t pairs = 8;
    for (int run = 0; run < 300; ++run)
    {
        SCOPED_TRACE("run " + std::to_string(run));
        Journal runJournal;
        std::vector<std::string> pids;
        std::vector<std::shared_ptr<Configuration>> configs;
        std::vector<std::shared_ptr<RecordingManagedService>> services;
        std::vector<ServiceRegistration<ManagedService>> registrations(pairs);
        for (std::size_t i = 0; i < pairs; ++i)
        {
            pids.push_back("raced." + std::to_string(run) + "." + std::to_string(i));
            configs.push_back(admin->GetConfiguration(pids.back()));
            configs.back()->Update(AnyMap{{"run", run}});
            services.push_back(std::make_shared<RecordingManagedService>(runJournal, pids.back()));
        }
        RaceInPairs(
            pairs,
            [&](std::size_t i)
            { registrations[i] = Register<ManagedService>(services[i], PidProperty(pids[i])); },
            [&](std::size_t i) { configs[i]->Remove(); });
        Flush();
        auto const calls = runJournal.All();
        for (std::size_t i = 0; i < pairs; ++i)
        {
            auto const last = LastCall(calls, pids[i], "");
            if (last.what != "none")
            {
                ASSERT_EQ(last, (Call{pids[i], "Updated", "", EmptyMap()}));
            }
            registrations[i].Unregister();
        }
    }
}

} // namespace
