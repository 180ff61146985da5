#pragma once

// The component as the service host holds it, against the stand-ins: activated with fake
// services, run on a thread of its own with a bounded join.

#include "Bound.h"
#include "EnvGuard.h"
#include "FakeConfigurationAdmin.h"

#include "NexaVelaDaemon.h"
#include "nexa/rcf/vela/ExitCode.h"

#include "hoststub/Journal.h"
#include "hoststub/Scenario.h"

#include <cppmicroservices/AnyMap.h>
#include <cppmicroservices/BundleContext.h>
#include <cppmicroservices/servicecomponent/ComponentContext.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <unistd.h>

namespace velatest
{

using nexa::rcf::vela::NexaVelaDaemon;
// Tests compare run's result with toInt(ExitCode::Ended) and so on.
using nexa::rcf::vela::ExitCode;
using nexa::rcf::vela::toInt;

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

// run on a thread of its own, as the service host calls it. The result or the exception is kept.
// A run still blocked when it is left unjoined is given `grace` to end and then released through
// the published handle, so no test hangs on a join.
class RunThread
{
public:
    RunThread(nexa::rcf::vela::NexaVelaDaemon& daemon, std::vector<std::string> args,
              std::chrono::milliseconds grace = bound)
        : m_grace(grace)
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
            if (!finished(m_grace))
            {
                release();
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
    // False when run was still blocked after the bound (and had to be released).
    bool join()
    {
        const bool ended = finished(bound);
        if (!ended)
        {
            release();
        }
        m_thread.join();
        return ended;
    }
    // The exit code, or what run threw; call after join.
    int get() { return m_result.get(); }
    // join and get in one; the test fails rather than hangs if run does not end.
    int result()
    {
        if (!join())
        {
            ADD_FAILURE() << "run did not return within the bound";
        }
        return get();
    }

private:
    void release()
    {
        if (!finished(std::chrono::milliseconds(0)))
        {
            hoststub::deliverShutdown(hoststub::ShutdownRequest::Stop);
        }
    }

    std::chrono::milliseconds m_grace;
    std::future<int> m_result;
    std::thread m_thread;
};

// The realm of this test process: the conflict check is the real one, per user and realm, and
// other test programs may run at the same time.
inline const std::string& testRealm()
{
    static const std::string realm = "alpha-" + std::to_string(::getpid());
    return realm;
}

inline std::vector<std::string> realmArgs()
{
    return {"servicehost", "--realm-id", testRealm()};
}

// A constructed and activated component with the scenario's defaults and a clear journal; the
// three environment variables of the connector start-up are cleared for the test. An action that
// a test scripts is dropped by the reset in TearDown, before what it refers to in the fixture goes.
class ActivatedComponentTest : public ::testing::Test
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
        hoststub::Scenario::reset();
        m_daemon.reset();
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

} // namespace velatest
