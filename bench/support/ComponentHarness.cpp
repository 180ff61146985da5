/*
 * Runs the component inside a real, started framework but with inert collaborators. The
 * constructor starts the framework, wraps its bundle context in a component context and builds the
 * component from a property map and an admin that holds no configurations. Activation and
 * deactivation both pass that one component context. The destructor undoes this in a fixed order,
 * because the contexts depend on a running framework.
 */
#include "ComponentHarness.h"

#include <cppmicroservices/FrameworkEvent.h>
#include <cppmicroservices/FrameworkFactory.h>

#include <chrono>
#include <string>
#include <unordered_map>
#include <vector>

namespace benchsupport
{

namespace
{

using cppmicroservices::service::cm::Configuration;

// The component only copies its Configuration Admin reference into the host's calls.
class IdleAdmin final : public cppmicroservices::service::cm::ConfigurationAdmin
{
public:
    // Yields a null pointer rather than an empty configuration, so a caller must test the result
    // before using it.
    std::shared_ptr<Configuration> GetConfiguration(std::string const&) override { return {}; }
    std::shared_ptr<Configuration> CreateFactoryConfiguration(std::string const&) override
    {
        return {};
    }
    std::shared_ptr<Configuration> GetFactoryConfiguration(std::string const&,
                                                           std::string const&) override
    {
        return {};
    }
    std::vector<std::shared_ptr<Configuration>> ListConfigurations(std::string const&) override
    {
        return {};
    }
};

// Only the bundle context is real here. Properties come back empty, located services are null, and
// enabling or disabling a component has no effect.
class FixedComponentContext final : public cppmicroservices::service::component::ComponentContext
{
public:
    explicit FixedComponentContext(cppmicroservices::BundleContext context)
        : m_context(std::move(context))
    {
    }

    std::unordered_map<std::string, cppmicroservices::Any> GetProperties() const override
    {
        return {};
    }
    cppmicroservices::BundleContext GetBundleContext() const override { return m_context; }
    cppmicroservices::Bundle GetUsingBundle() const override { return {}; }
    void EnableComponent(std::string const&) override {}
    void DisableComponent(std::string const&) override {}
    cppmicroservices::ServiceReferenceBase GetServiceReference() const override
    {
        return cppmicroservices::ServiceReferenceU();
    }

protected:
    std::shared_ptr<void> LocateService(std::string const&, std::string const&) const override
    {
        return {};
    }
    std::shared_ptr<void>
    LocateService(std::string const&, cppmicroservices::ServiceReferenceBase const&) const override
    {
        return {};
    }
    std::vector<std::shared_ptr<void>> LocateServices(std::string const&,
                                                      std::string const&) const override
    {
        return {};
    }

private:
    // A copy held for the object's whole life, which is why the harness has to release this object
    // before it stops the framework.
    cppmicroservices::BundleContext m_context;
};

} // namespace

ComponentHarness::ComponentHarness()
    : m_framework(cppmicroservices::FrameworkFactory().NewFramework())
{
    // Must precede GetBundleContext: a framework that has not been started has no valid context to
    // give.
    m_framework.Start();
    m_context = std::make_shared<FixedComponentContext>(m_framework.GetBundleContext());
    // What Declarative Services hands the component: the manifest's properties and its own.
    m_properties = std::make_shared<cppmicroservices::AnyMap>(
        cppmicroservices::AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS);
    (*m_properties)["mode"] = std::string("vela");
    (*m_properties)["component.name"] = std::string("nexa::rcf::vela::NexaVelaDaemon");
    (*m_properties)["component.id"] = 1UL;
    m_admin = std::make_shared<IdleAdmin>();
    m_daemon = std::make_shared<nexa::rcf::vela::NexaVelaDaemon>(m_properties, m_admin);
}

ComponentHarness::~ComponentHarness()
{
    // Runs whether or not activate() was called, and while the context and the framework are still
    // usable.
    m_daemon->Deactivate(m_context);
    m_daemon.reset();
    // No bundle context may outlive the framework's stop.
    m_context.reset();
    m_framework.Stop();
    // Stop only begins the shutdown. A zero timeout means wait without limit, so the framework is
    // down before its members are destroyed.
    m_framework.WaitForStop(std::chrono::milliseconds::zero());
}

// The caller has to let go of the returned context before the harness is destroyed.
cppmicroservices::BundleContext ComponentHarness::bundleContext() const
{
    return m_framework.GetBundleContext();
}

void ComponentHarness::activate()
{
    m_daemon->Activate(m_context);
}

} // namespace benchsupport
