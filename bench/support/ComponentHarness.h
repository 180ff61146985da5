#pragma once

#include "NexaVelaDaemon.h"

#include <cppmicroservices/AnyMap.h>
#include <cppmicroservices/BundleContext.h>
#include <cppmicroservices/Framework.h>
#include <cppmicroservices/cm/ConfigurationAdmin.hpp>
#include <cppmicroservices/servicecomponent/ComponentContext.hpp>

#include <memory>

namespace benchsupport
{

// The component driven directly, as Declarative Services would drive it, without the module:
// a started framework for the bundle context that NexaCommon is made from, a component context
// that hands it out, the component's properties and a Configuration Admin reference.
class ComponentHarness
{
public:
    ComponentHarness();
    ~ComponentHarness();
    ComponentHarness(const ComponentHarness&) = delete;
    ComponentHarness& operator=(const ComponentHarness&) = delete;

    cppmicroservices::BundleContext bundleContext() const;
    const std::shared_ptr<cppmicroservices::AnyMap>& properties() const { return m_properties; }
    const std::shared_ptr<cppmicroservices::service::cm::ConfigurationAdmin>& admin() const
    {
        return m_admin;
    }

    // A constructed component; activate() gives it its NexaCommon, as before every run.
    nexa::rcf::vela::NexaVelaDaemon& daemon() { return *m_daemon; }
    void activate();

private:
    cppmicroservices::Framework m_framework;
    std::shared_ptr<cppmicroservices::service::component::ComponentContext> m_context;
    std::shared_ptr<cppmicroservices::AnyMap> m_properties;
    std::shared_ptr<cppmicroservices::service::cm::ConfigurationAdmin> m_admin;
    std::shared_ptr<nexa::rcf::vela::NexaVelaDaemon> m_daemon;
};

} // namespace benchsupport
