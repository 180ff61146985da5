#pragma once

// A framework with Declarative Services and Configuration Admin and one of the lock-order bundles
// (support/dslocks) installed, for the tests of components whose activations reach each other's.

#include "Bound.h"
#include "DsLocks.h"

#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/Framework.h"
#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/FrameworkFactory.h"
#include "cppmicroservices/ServiceRegistration.h"

#include "compendiumsetup/CompendiumBundles.h"

#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace lockordertest
{

// A node the test registers itself.
class NamedNode final : public dslocks::Node
{
public:
    explicit NamedNode(std::string name) : m_name(std::move(name)) {}
    std::string Name() const override { return m_name; }
    std::string Bound() const override { return "-"; }

private:
    const std::string m_name;
};

class LockOrderHost
{
public:
    explicit LockOrderHost(const std::string& bundlePath)
        : framework(cppmicroservices::FrameworkFactory().NewFramework())
    {
        framework.Start();
        context = framework.GetBundleContext();
        compendiumsetup::startCompendium(context);
        bundle = context.InstallBundles(bundlePath).at(0);
    }
    ~LockOrderHost()
    {
        framework.Stop();
        framework.WaitForStop(velatest::bound);
    }
    LockOrderHost(const LockOrderHost&) = delete;
    LockOrderHost& operator=(const LockOrderHost&) = delete;

    cppmicroservices::ServiceRegistration<dslocks::Node> registerNode(const std::string& name)
    {
        return context.RegisterService<dslocks::Node>(std::make_shared<NamedNode>(name),
                                                      {{"name", name}});
    }

    // The first service of the node named `name`; null when there is none, it yields none or it
    // went away between the lookup and the get.
    std::shared_ptr<dslocks::Node> get(const std::string& name)
    {
        auto refs = context.GetServiceReferences<dslocks::Node>("(name=" + name + ")");
        try
        {
            return refs.empty() ? nullptr : context.GetService(refs.front());
        }
        catch (const std::invalid_argument&)
        {
            return nullptr;
        }
    }

    cppmicroservices::Framework framework;
    cppmicroservices::BundleContext context;
    cppmicroservices::Bundle bundle;
};

// Runs `first` and `second` on two threads released at the same moment, and joins both.
inline void runTogether(const std::function<void()>& first, const std::function<void()>& second)
{
    std::promise<void> go;
    std::shared_future<void> released = go.get_future().share();
    std::thread one(
        [&]
        {
            released.wait();
            first();
        });
    std::thread two(
        [&]
        {
            released.wait();
            second();
        });
    go.set_value();
    one.join();
    two.join();
}

} // namespace lockordertest
