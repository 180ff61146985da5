#pragma once

// What the reliability programs share: an activated component against the stand-ins, run on a
// thread of its own with a bounded join, and the journal helpers that the checks read.

#include "NexaVelaDaemon.h"

#include "hoststub/Journal.h"
#include "hoststub/Scenario.h"

#include <cppmicroservices/AnyMap.h>
#include <cppmicroservices/BundleContext.h>
#include <cppmicroservices/cm/ConfigurationAdmin.hpp>
#include <cppmicroservices/servicecomponent/ComponentContext.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace reliability
{

using namespace std::chrono_literals;

// Every wait in these programs gives up after this; a run that is still blocked then is
// released through its handle, so that a failing test reports instead of hanging.
constexpr std::chrono::milliseconds bound = 10s;

// The stand-in common library takes any bundle context, so an invalid one will do.
class FakeComponentContext : public cppmicroservices::service::component::ComponentContext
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

// The component only passes the admin on.
class FakeConfigurationAdmin : public cppmicroservices::service::cm::ConfigurationAdmin
{
public:
    using Configuration = cppmicroservices::service::cm::Configuration;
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

// Sets the environment for one test and puts back what was there.
class EnvGuard
{
public:
    EnvGuard(std::vector<std::pair<std::string, std::optional<std::string>>> values)
    {
        for (auto& [name, value] : values)
        {
            const char* old = std::getenv(name.c_str());
            m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            set(name, value);
        }
    }
    ~EnvGuard()
    {
        for (const auto& [name, value] : m_saved)
        {
            set(name, value);
        }
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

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
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// run on a thread of its own, as the service host calls it. The join is bounded: a run still
// blocked after `bound` is sent a stop through the published handle and reported as stuck.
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
            release();
            m_thread.join();
        }
    }
    RunThread(const RunThread&) = delete;
    RunThread& operator=(const RunThread&) = delete;

    // False when run was still blocked after the bound (and had to be released).
    bool join()
    {
        const bool ended = m_result.wait_for(bound) == std::future_status::ready;
        if (!ended)
        {
            release();
        }
        m_thread.join();
        return ended;
    }
    // The exit code, or what run threw; call after join.
    int get() { return m_result.get(); }

private:
    void release()
    {
        if (m_result.wait_for(0s) != std::future_status::ready)
        {
            hoststub::Scenario::deliverShutdown(hoststub::ShutdownRequest::Stop);
        }
    }

    std::future<int> m_result;
    std::thread m_thread;
};

// The journal off for a loop whose threads it would line up on its lock; on again on every way out.
class JournalOff
{
public:
    JournalOff() { hoststub::Journal::setEnabled(false); }
    ~JournalOff() { hoststub::Journal::setEnabled(true); }
    JournalOff(const JournalOff&) = delete;
    JournalOff& operator=(const JournalOff&) = delete;
};

inline bool isRelease(const hoststub::Entry& entry)
{
    return entry.call.find("::~") != std::string::npos;
}

inline std::string render(const std::vector<hoststub::Entry>& entries)
{
    std::string out;
    for (const auto& entry : entries)
    {
        out += "\n  " + entry.call;
        for (const auto& arg : entry.args)
        {
            out += " [" + arg + "]";
        }
    }
    return out;
}

inline std::vector<std::string> realmArgs()
{
    return {"servicehost", "--realm-id", "alpha"};
}

// A constructed and activated component, the scenario's defaults and a clear journal; the
// three environment variables of the connector start-up are cleared.
class ComponentHarness : public ::testing::Test
{
protected:
    void SetUp() override
    {
        hoststub::Scenario::reset();
        m_daemon = std::make_shared<nexa::rcf::vela::NexaVelaDaemon>(m_properties, m_admin);
        m_daemon->Activate(m_context);
        hoststub::Journal::clear();
    }
    void TearDown() override
    {
        m_daemon.reset();
        hoststub::Scenario::reset();
    }

    std::shared_ptr<cppmicroservices::AnyMap> m_properties =
        std::make_shared<cppmicroservices::AnyMap>(
            cppmicroservices::AnyMap{{"mode", std::string("vela")}});
    std::shared_ptr<FakeConfigurationAdmin> m_admin = std::make_shared<FakeConfigurationAdmin>();
    std::shared_ptr<FakeComponentContext> m_context = std::make_shared<FakeComponentContext>();
    std::shared_ptr<nexa::rcf::vela::NexaVelaDaemon> m_daemon;
    EnvGuard m_env{{{"TX_NEXA_CONNECTOR_SECURE_PORT", std::nullopt},
                    {"TX_CERTFILE", std::nullopt},
                    {"TX_PKEYFILE", std::nullopt}}};
};

} // namespace reliability
