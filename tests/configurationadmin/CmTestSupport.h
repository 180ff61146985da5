// What the Configuration Admin tests share: a journal of the calls Configuration Admin makes,
// managed services and factories that write to it, and a framework with Configuration Admin
// started as a host starts it.
#pragma once

#include "cppmicroservices/Any.h"
#include "cppmicroservices/AnyMap.h"
#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/Framework.h"
#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/FrameworkFactory.h"
#include "cppmicroservices/cm/ConfigurationAdmin.hpp"
#include "cppmicroservices/cm/ConfigurationListener.hpp"
#include "cppmicroservices/cm/ManagedService.hpp"
#include "cppmicroservices/cm/ManagedServiceFactory.hpp"

#include "Bound.h"
#include "compendiumsetup/CompendiumBundles.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace cmtest
{

using cppmicroservices::Any;
using cppmicroservices::AnyMap;
using namespace cppmicroservices::service::cm;

// The pid the tests update to know that everything queued before has been delivered: changes
// are delivered one at a time, in order.
inline std::string const flushPid = "cmtest.flush";

inline AnyMap EmptyMap()
{
    return AnyMap(AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS);
}

// One call Configuration Admin made.
struct Call
{
    std::string who;  // the recorder's name
    std::string what; // "Updated", "Removed" or, for a listener, "CM_UPDATED"/"CM_DELETED"
    std::string pid;  // a factory's or a listener's pid; empty for a managed service
    AnyMap properties = EmptyMap();
    std::thread::id thread = std::this_thread::get_id();
};

inline bool operator==(Call const& a, Call const& b)
{
    // The map type counts: AnyMap's == tells an UNORDERED_MAP from a case-insensitive one.
    return a.who == b.who && a.what == b.what && a.pid == b.pid && a.properties == b.properties;
}

inline std::ostream& operator<<(std::ostream& out, Call const& c)
{
    static char const* const types[] = {"ORDERED_MAP", "UNORDERED_MAP", "CI_MAP"};
    return out << c.who << " " << c.what << "(" << c.pid << (c.pid.empty() ? "" : ", ")
               << Any(c.properties).ToStringNoExcept() << " "
               << types[static_cast<int>(c.properties.GetType())] << ")";
}

// The calls in the order they were made; Take returns those since the last Take.
class Journal
{
public:
    void Add(Call call)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(std::move(call));
        added.notify_all();
    }

    std::vector<Call> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Call> taken(calls.begin() + static_cast<long>(taken_), calls.end());
        taken_ = calls.size();
        return taken;
    }

    std::vector<Call> All()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }

    // True once at least `n` calls were made in all, false when the bound passed first.
    bool WaitForCount(std::size_t n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return added.wait_for(lock, velatest::bound, [&] { return calls.size() >= n; });
    }

private:
    std::mutex mutex;
    std::condition_variable added;
    std::vector<Call> calls;
    std::size_t taken_ = 0;
};

// Run inside a call, before it is written to the journal; may throw or block.
using Hook = std::function<void(Call const&)>;

class RecordingManagedService final : public ManagedService
{
public:
    RecordingManagedService(Journal& j, std::string n, Hook h = nullptr)
        : journal(j), name(std::move(n)), hook(std::move(h))
    {
    }
    void Updated(AnyMap const& properties) override
    {
        Call call{name, "Updated", "", properties};
        if (hook)
        {
            hook(call);
        }
        journal.Add(std::move(call));
    }

private:
    Journal& journal;
    std::string const name;
    Hook const hook;
};

class RecordingFactory final : public ManagedServiceFactory
{
public:
    RecordingFactory(Journal& j, std::string n, Hook h = nullptr)
        : journal(j), name(std::move(n)), hook(std::move(h))
    {
    }
    void Updated(std::string const& pid, AnyMap const& properties) override
    {
        Record(Call{name, "Updated", pid, properties});
    }
    void Removed(std::string const& pid) override { Record(Call{name, "Removed", pid}); }

private:
    void Record(Call call)
    {
        if (hook)
        {
            hook(call);
        }
        journal.Add(std::move(call));
    }

    Journal& journal;
    std::string const name;
    Hook const hook;
};

// Writes each event but those of the flush pid.
class RecordingListener final : public ConfigurationListener
{
public:
    RecordingListener(Journal& j, std::string n) : journal(j), name(std::move(n)) {}
    void configurationEvent(ConfigurationEvent const& event) override
    {
        auto pid = event.getPid().empty() ? event.getFactoryPid() : event.getPid();
        if (pid == flushPid)
        {
            return;
        }
        journal.Add(Call{name,
                         event.getType() == ConfigurationEventType::CM_UPDATED ? "CM_UPDATED"
                                                                               : "CM_DELETED",
                         pid});
    }

private:
    Journal& journal;
    std::string const name;
};

inline cppmicroservices::ServiceProperties PidProperty(std::string const& pid)
{
    return {{"service.pid", std::string(pid)}};
}

// Waits, within the bound, until `future` is ready.
inline ::testing::AssertionResult Ready(std::shared_future<void> const& future)
{
    if (future.wait_for(velatest::bound) != std::future_status::ready)
    {
        return ::testing::AssertionFailure() << "the future is not ready within the bound";
    }
    return ::testing::AssertionSuccess();
}

// A framework with only Configuration Admin started, and the admin.
class CmFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        framework.Start();
        context = framework.GetBundleContext();
        StartAdmin();
    }

    void TearDown() override
    {
        admin.reset();
        framework.Stop();
        framework.WaitForStop(velatest::bound);
    }

    void StartAdmin()
    {
        auto bundles = compendiumsetup::startBundles(context, {VELA_CONFIGURATION_ADMIN_BUNDLE});
        ASSERT_EQ(bundles.size(), 1u);
        cmBundle = bundles.front();
        auto ref = context.GetServiceReference<ConfigurationAdmin>();
        ASSERT_TRUE(ref) << "the Configuration Admin bundle registers it at its start";
        admin = context.GetService(ref);
        ASSERT_TRUE(admin);
    }

    // Returns once every change queued before it has been delivered.
    void Flush() { ASSERT_TRUE(Ready(admin->GetConfiguration(flushPid)->Update())); }

    template <class Service>
    cppmicroservices::ServiceRegistration<Service>
    Register(std::shared_ptr<Service> const& service, cppmicroservices::ServiceProperties props)
    {
        return context.RegisterService<Service>(service, props);
    }

    cppmicroservices::Framework framework = cppmicroservices::FrameworkFactory().NewFramework();
    cppmicroservices::BundleContext context;
    cppmicroservices::Bundle cmBundle;
    std::shared_ptr<ConfigurationAdmin> admin;
    Journal journal;
};

} // namespace cmtest
