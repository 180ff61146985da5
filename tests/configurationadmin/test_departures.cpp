// Where the library's Configuration Admin has a fault that ours mends (docs/departures.md): a
// callback that waits for the very change it is told about (the library hangs for good), and a
// removal racing an update, a registration or the pid's next object (the library can leave a
// managed service with the properties of a configuration that is gone, or without those of the
// one that is there). These pass on ours; the lane against the real library leaves them out.
#include "CmTestSupport.h"

#include "cppmicroservices/ThreadpoolSafeFuture.h"

#include <algorithm>
#include <atomic>
#include <system_error>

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

class CmDepartures : public CmFixture
{
protected:
    void SetUp() override
    {
        CmFixture::SetUp();
        hooked = std::make_shared<HookListener>();
        hookedReg = Register<ConfigurationListener>(hooked, {});
    }

    void TearDown() override
    {
        hookedReg.Unregister();
        CmFixture::TearDown();
    }

    std::shared_ptr<HookListener> hooked;
    ServiceRegistration<ConfigurationListener> hookedReg;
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
    constexpr int pairs = 8;
    auto listener = std::make_shared<RecordingListener>(journal, "listener");
    auto listenerReg = context.RegisterService<ConfigurationListener>(listener);
    std::vector<std::shared_ptr<RecordingManagedService>> services;
    std::vector<ServiceRegistration<ManagedService>> registrations;
    for (int i = 0; i < pairs; ++i)
    {
        auto pid = "raced." + std::to_string(i);
        services.push_back(std::make_shared<RecordingManagedService>(journal, pid));
        registrations.push_back(Register<ManagedService>(services.back(), PidProperty(pid)));
    }
    for (int run = 0; run < 200; ++run)
    {
        SCOPED_TRACE("run " + std::to_string(run));
        std::vector<std::shared_ptr<Configuration>> configs;
        for (int i = 0; i < pairs; ++i)
        {
            configs.push_back(admin->GetConfiguration("raced." + std::to_string(i)));
            configs.back()->Update(AnyMap{{"run", run}});
        }
        std::atomic<int> arrived{0};
        auto together = [&arrived]
        {
            ++arrived;
            while (arrived < 2 * pairs)
            {
                std::this_thread::yield();
            }
        };
        std::vector<std::thread> threads;
        for (auto const& config : configs)
        {
            threads.emplace_back(
                [&together, config, run]
                {
                    together();
                    try
                    {
                        config->Update(AnyMap{{"run", run}, {"late", true}});
                    }
                    catch (std::runtime_error const&)
                    {
                        // Removed first.
                    }
                });
            threads.emplace_back(
                [&together, config]
                {
                    together();
                    config->Remove();
                });
        }
        for (auto& thread : threads)
        {
            thread.join();
        }
        Flush();
        auto const calls = journal.Take();
        for (int i = 0; i < pairs; ++i)
        {
            auto const pid = "raced." + std::to_string(i);
            ASSERT_TRUE(admin->ListConfigurations("(pid=" + pid + ")").empty());
            auto lastOf = [&calls](std::string const& who, std::string const& callPid)
            {
                auto it =
                    std::find_if(calls.rbegin(), calls.rend(),
                                 [&](Call const& c) { return c.who == who && c.pid == callPid; });
                return it == calls.rend() ? Call{who, "none", callPid} : *it;
            };
            ASSERT_EQ(lastOf(pid, ""), (Call{pid, "Updated", "", EmptyMap()}));
            ASSERT_EQ(lastOf("listener", pid), (Call{"listener", "CM_DELETED", pid}));
        }
    }
    for (auto& registration : registrations)
    {
        registration.Unregister();
    }
    listenerReg.Unregister();
}

TEST_F(CmDepartures, ARemovalRacingTheNextObjectOfItsPidEndsAsTheAdminDoes)
{
    // Several configurations race at once, each a Remove against an Update of whatever object
    // the pid yields, retried until one takes it: the old object before its removal, or the next.
    constexpr int pairs = 8;
    auto listener = std::make_shared<RecordingListener>(journal, "listener");
    auto listenerReg = context.RegisterService<ConfigurationListener>(listener);
    std::vector<std::shared_ptr<RecordingManagedService>> services;
    std::vector<ServiceRegistration<ManagedService>> registrations;
    for (int i = 0; i < pairs; ++i)
    {
        auto pid = "renewed." + std::to_string(i);
        services.push_back(std::make_shared<RecordingManagedService>(journal, pid));
        registrations.push_back(Register<ManagedService>(services.back(), PidProperty(pid)));
    }
    for (int run = 0; run < 200; ++run)
    {
        SCOPED_TRACE("run " + std::to_string(run));
        std::vector<std::shared_ptr<Configuration>> configs;
        for (int i = 0; i < pairs; ++i)
        {
            configs.push_back(admin->GetConfiguration("renewed." + std::to_string(i)));
            configs.back()->Update(AnyMap{{"run", run}});
        }
        std::atomic<int> arrived{0};
        auto together = [&arrived]
        {
            ++arrived;
            while (arrived < 2 * pairs)
            {
                std::this_thread::yield();
            }
        };
        std::vector<std::thread> threads;
        for (int i = 0; i < pairs; ++i)
        {
            threads.emplace_back(
                [&, i]
                {
                    together();
                    configs[static_cast<std::size_t>(i)]->Remove();
                });
            threads.emplace_back(
                [&, i]
                {
                    together();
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
        }
        for (auto& thread : threads)
        {
            thread.join();
        }
        Flush();
        auto const calls = journal.Take();
        for (int i = 0; i < pairs; ++i)
        {
            auto const pid = "renewed." + std::to_string(i);
            auto const listed = admin->ListConfigurations("(pid=" + pid + ")");
            auto const properties = listed.empty() ? EmptyMap() : listed.front()->GetProperties();
            auto lastOf = [&calls](std::string const& who, std::string const& callPid)
            {
                auto it =
                    std::find_if(calls.rbegin(), calls.rend(),
                                 [&](Call const& c) { return c.who == who && c.pid == callPid; });
                return it == calls.rend() ? Call{who, "none", callPid} : *it;
            };
            ASSERT_EQ(lastOf(pid, ""), (Call{pid, "Updated", "", properties}));
            ASSERT_EQ(lastOf("listener", pid),
                      (Call{"listener", listed.empty() ? "CM_DELETED" : "CM_UPDATED", pid}));
            if (!listed.empty())
            {
                listed.front()->Remove();
            }
        }
    }
    for (auto& registration : registrations)
    {
        registration.Unregister();
    }
    listenerReg.Unregister();
}

TEST_F(CmDepartures, ARegistrationRacingARemovalEndsUnconfigured)
{
    // Several registrations race at once, each against the removal of its configuration.
    constexpr int pairs = 8;
    for (int run = 0; run < 300; ++run)
    {
        SCOPED_TRACE("run " + std::to_string(run));
        Journal runJournal;
        std::vector<std::string> pids;
        std::vector<std::shared_ptr<Configuration>> configs;
        std::vector<std::shared_ptr<RecordingManagedService>> services;
        std::vector<ServiceRegistration<ManagedService>> registrations(pairs);
        for (int i = 0; i < pairs; ++i)
        {
            pids.push_back("raced." + std::to_string(run) + "." + std::to_string(i));
            configs.push_back(admin->GetConfiguration(pids.back()));
            configs.back()->Update(AnyMap{{"run", run}});
            services.push_back(std::make_shared<RecordingManagedService>(runJournal, pids.back()));
        }
        std::atomic<int> arrived{0};
        auto together = [&arrived]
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
                    registrations[i] = Register<ManagedService>(services[i], PidProperty(pids[i]));
                });
            threads.emplace_back(
                [&, i]
                {
                    together();
                    configs[i]->Remove();
                });
        }
        for (auto& thread : threads)
        {
            thread.join();
        }
        Flush();
        auto const calls = runJournal.All();
        for (std::size_t i = 0; i < pairs; ++i)
        {
            auto it = std::find_if(calls.rbegin(), calls.rend(),
                                   [&](Call const& c) { return c.who == pids[i]; });
            if (it != calls.rend())
            {
                ASSERT_EQ(*it, (Call{pids[i], "Updated", "", EmptyMap()}));
            }
            registrations[i].Unregister();
        }
    }
}

} // namespace
