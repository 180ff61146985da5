#pragma once

#include "NexaVelaDaemon.h"
#include "RunSequence.h"

#include "hoststub/Journal.h"
#include "hoststub/Scenario.h"
#include "nexa/Shutdown.h"

#include <cppmicroservices/AnyMap.h>
#include <cppmicroservices/BundleContext.h>
#include <cppmicroservices/cm/ConfigurationAdmin.hpp>
#include <cppmicroservices/servicecomponent/ComponentContext.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace componenttest
{

using namespace std::chrono_literals;
using cppmicroservices::service::cm::Configuration;
using cppmicroservices::service::cm::ConfigurationAdmin;
using cppmicroservices::service::component::ComponentContext;

constexpr std::chrono::milliseconds bound = 10s;

// A component context that hands out an invalid bundle context: the stand-in common library
// takes any context.
class FakeComponentContext : public ComponentContext
{
public:
    std::unordered_map<std::string, cppmicroservices::Any> GetProperties() const override
    {
        return {};
    }
    cppmicroservices::BundleContext GetBundleContext() const override { return {}; }
    cppmicroservices::Bundle GetUsingBundle() const override { return {}; }
    void EnableComponent(const std::string&) override {}
    void DisableComponent(const std::string&) override {}
    cppmicroservices::ServiceReferenceBase GetServiceReference() const override
    {
        throw std::logic_error("FakeComponentContext::GetServiceReference is not used");
    }

protected:
    std::shared_ptr<void> LocateService(const std::string&, const std::string&) const override
    {
        return nullptr;
    }
    std::shared_ptr<void>
    LocateService(const std::string&, const cppmicroservices::ServiceReferenceBase&) const override
    {
        return nullptr;
    }
    std::vector<std::shared_ptr<void>> LocateServices(const std::string&,
                                                      const std::string&) const override
    {
        return {};
    }
};

// The component only passes the admin on; nothing calls into it.
class FakeConfigurationAdmin : public ConfigurationAdmin
{
public:
    std::shared_ptr<Configuration> GetConfiguration(const std::string&) override { return nullptr; }
    std::shared_ptr<Configuration> CreateFactoryConfiguration(const std::string&) override
    {
        return nullptr;
    }
    std::shared_ptr<Configuration> GetFactoryConfiguration(const std::string&,
                                                           const std::string&) override
    {
        return nullptr;
    }
    std::vector<std::shared_ptr<Configuration>> ListConfigurations(const std::string&) override
    {
        return {};
    }
};

// An exception type of the host's own, to see that run passes exceptions on unchanged.
struct HostFailure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Sets or unsets environment variables for one test and puts back what was there.
class EnvGuard
{
public:
    explicit EnvGuard(std::vector<std::string> names) : m_names(std::move(names))
    {
        for (const auto& name : m_names)
        {
            const char* value = std::getenv(name.c_str());
            m_saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    ~EnvGuard()
    {
        for (std::size_t i = 0; i < m_names.size(); ++i)
        {
            set(m_names[i], m_saved[i]);
        }
    }
    static void set(const std::string& name, const std::optional<std::string>& value)
    {
        if (value)
        {
            ::setenv(name.c_str(), value->c_str(), 1);
        }
        else
        {
            ::unsetenv(name.c_str());
        }
    }

private:
    std::vector<std::string> m_names;
    std::vector<std::optional<std::string>> m_saved;
};

// run on a thread of its own, as the service host calls it. The result or the exception is kept;
// a run still blocked when the test ends is released through the published handle, so no test
// hangs on a join.
class RunThread
{
public:
    RunThread(nexa::rcf::vela::NexaVelaDaemon& daemon, std::vector<std::string> args)
    {
        std::packaged_task<int()> task([&daemon, args = std::move(args)]() mutable
                                       { return daemon.run(std::move(args)); });
        m_result = task.get_future();
        m_thread = std::thread(std::move(task));
    }
    ~RunThread()
    {
        if (m_thread.joinable())
        {
            if (m_result.wait_for(bound) != std::future_status::ready)
            {
                hoststub::Scenario::deliverShutdown(hoststub::ShutdownRequest::Stop);
            }
            m_thread.join();
        }
    }
    RunThread(const RunThread&) = delete;
    RunThread& operator=(const RunThread&) = delete;

    bool finished(std::chrono::milliseconds timeout)
    {
        return m_result.wait_for(timeout) == std::future_status::ready;
    }
    // The exit code; rethrows what run threw. The test fails rather than hangs if run does not end.
    int result()
    {
        if (!finished(bound))
        {
            hoststub::Scenario::deliverShutdown(hoststub::ShutdownRequest::Stop);
            ADD_FAILURE() << "run did not return within the bound";
        }
        m_thread.join();
        return m_result.get();
    }

private:
    std::future<int> m_result;
    std::thread m_thread;
};

// A constructed and activated component with the scenario's defaults and a clear journal.
class ComponentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        hoststub::Scenario::reset();
        m_env.emplace(std::vector<std::string>{"TX_NEXA_CONNECTOR_SECURE_PORT", "TX_CERTFILE",
                                               "TX_PKEYFILE"});
        EnvGuard::set("TX_NEXA_CONNECTOR_SECURE_PORT", std::nullopt);
        EnvGuard::set("TX_CERTFILE", std::nullopt);
        EnvGuard::set("TX_PKEYFILE", std::nullopt);
        m_daemon = std::make_shared<nexa::rcf::vela::NexaVelaDaemon>(m_properties, m_admin);
        m_daemon->Activate(m_context);
        hoststub::Journal::clear();
    }
    void TearDown() override
    {
        m_daemon.reset();
        m_env.reset();
        hoststub::Scenario::reset();
    }

    // run on a thread of its own, so that a run that wrongly goes on to its final wait is
    // released and reported instead of hanging the test.
    int runBounded(std::vector<std::string> args)
    {
        RunThread thread(*m_daemon, std::move(args));
        return thread.result();
    }

    static std::vector<std::string> realmArgs() { return {"servicehost", "--realm-id", "alpha"}; }

    // The destructor entries that follow the last entry named `after`.
    static std::vector<hoststub::Entry> destructorsAfter(const std::string& after)
    {
        const auto entries = hoststub::Journal::entries();
        std::size_t from = 0;
        for (std::size_t i = 0; i < entries.size(); ++i)
        {
            if (entries[i].call == after)
            {
                from = i + 1;
            }
        }
        std::vector<hoststub::Entry> result;
        for (std::size_t i = from; i < entries.size(); ++i)
        {
            if (entries[i].call.find("::~") != std::string::npos)
            {
                result.push_back(entries[i]);
            }
        }
        return result;
    }

    std::shared_ptr<cppmicroservices::AnyMap> m_properties =
        std::make_shared<cppmicroservices::AnyMap>(
            cppmicroservices::AnyMap{{"mode", std::string("vela")}});
    std::shared_ptr<FakeConfigurationAdmin> m_admin = std::make_shared<FakeConfigurationAdmin>();
    std::shared_ptr<FakeComponentContext> m_context = std::make_shared<FakeComponentContext>();
    std::shared_ptr<nexa::rcf::vela::NexaVelaDaemon> m_daemon;

private:
    std::optional<EnvGuard> m_env;
};

} // namespace componenttest
