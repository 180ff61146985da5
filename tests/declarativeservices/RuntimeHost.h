#pragma once

// A framework with Declarative Services and Configuration Admin, for the tests that install the
// runtime bundle (support/dsruntime) with manifests of their own: the introspection service,
// component factories, service factories and updates from Modified.

#include "Bound.h"
#include "DsRefsJournal.h"
#include "DsRuntime.h"
#include "Manifest.h"

#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/Framework.h"
#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/FrameworkFactory.h"
#include "cppmicroservices/cm/ConfigurationAdmin.hpp"
#include "cppmicroservices/servicecomponent/runtime/ServiceComponentRuntime.hpp"

#include "compendiumsetup/CompendiumBundles.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>

namespace runtimetest
{

namespace scr = cppmicroservices::service::component::runtime;
namespace dto = cppmicroservices::service::component::runtime::dto;

class RuntimeHost
{
public:
    RuntimeHost() : m_framework(cppmicroservices::FrameworkFactory().NewFramework())
    {
        m_framework.Start();
        m_context = m_framework.GetBundleContext();
        compendiumsetup::startCompendium(m_context);
        m_runtime =
            m_context.GetService(m_context.GetServiceReference<scr::ServiceComponentRuntime>());
        m_admin = m_context.GetService(
            m_context.GetServiceReference<cppmicroservices::service::cm::ConfigurationAdmin>());
        dsrefs::TakeJournal();
    }
    ~RuntimeHost()
    {
        m_runtime.reset();
        m_admin.reset();
        m_framework.Stop();
        m_framework.WaitForStop(velatest::bound);
        dsrefs::TakeJournal();
    }
    RuntimeHost(const RuntimeHost&) = delete;
    RuntimeHost& operator=(const RuntimeHost&) = delete;

    // The runtime bundle (or its twin under the name dsruntime_other), installed with the
    // components of the JSON array `components`; started unless told otherwise.
    cppmicroservices::Bundle install(const std::string& components, bool start = true,
                                     bool other = false)
    {
        const std::string name = other ? "dsruntime_other" : "dsruntime_bundle";
        auto bundle = m_context
                          .InstallBundles(other ? DSRUNTIME_OTHER_PATH : DSRUNTIME_BUNDLE_PATH,
                                          dsruntime::scrManifest(name, components))
                          .at(0);
        if (start)
        {
            bundle.Start();
        }
        return bundle;
    }

    cppmicroservices::BundleContext& context() { return m_context; }
    scr::ServiceComponentRuntime& runtime() { return *m_runtime; }
    cppmicroservices::service::cm::ConfigurationAdmin& admin() { return *m_admin; }

    // Updates (or first creates) the configuration `pid` and waits for what it starts.
    void configure(const std::string& pid, const cppmicroservices::AnyMap& properties)
    {
        settle(m_admin->GetConfiguration(pid)->Update(properties));
    }

    static void settle(const std::shared_future<void>& done)
    {
        ASSERT_EQ(done.wait_for(velatest::bound), std::future_status::ready);
        done.get();
    }

private:
    cppmicroservices::Framework m_framework;
    cppmicroservices::BundleContext m_context;
    std::shared_ptr<scr::ServiceComponentRuntime> m_runtime;
    std::shared_ptr<cppmicroservices::service::cm::ConfigurationAdmin> m_admin;
};

// A service of dsruntime::Dep the tests register, named by the property "name".
class NamedDep final : public dsruntime::Dep
{
public:
    explicit NamedDep(std::string name) : m_name(std::move(name)) {}
    std::string Name() const override { return m_name; }

private:
    const std::string m_name;
};

} // namespace runtimetest
