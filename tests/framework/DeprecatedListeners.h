#pragma once

// What the tests of the deprecated listener calls share: listeners that write their calls, and a
// started framework whose events are fired one kind at a time.
#include "StartedFramework.h"

#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/BundleEvent.h"
#include "cppmicroservices/Framework.h"
#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/FrameworkFactory.h"
#include "cppmicroservices/ServiceEvent.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

// The removals and member-function adds under test are deprecated.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace velatest
{

// How often each listener was called since the last Take, for the one event of each kind the
// fixture fires: a service registered, a bundle installed, a framework error.
inline std::map<std::string, int>& Calls()
{
    static std::map<std::string, int> calls;
    return calls;
}

inline void Count(std::string const& name, cppmicroservices::ServiceEvent const& e)
{
    if (e.GetType() == cppmicroservices::ServiceEvent::SERVICE_REGISTERED)
    {
        ++Calls()[name];
    }
}

inline void Count(std::string const& name, cppmicroservices::BundleEvent const& e)
{
    if (e.GetType() == cppmicroservices::BundleEvent::BUNDLE_INSTALLED)
    {
        ++Calls()[name];
    }
}

inline void Count(std::string const& name, cppmicroservices::FrameworkEvent const& e)
{
    if (e.GetType() == cppmicroservices::FrameworkEvent::FRAMEWORK_ERROR)
    {
        ++Calls()[name];
    }
}

inline std::map<std::string, int> TakeCalls()
{
    std::map<std::string, int> taken;
    taken.swap(Calls());
    return taken;
}

// Plain functions, written as "f" and "g".
template <class Event>
void F(Event const& e)
{
    Count("f", e);
}

template <class Event>
void G(Event const& e)
{
    Count("g", e);
}

// A receiver with two member functions per kind of event, written as <name>.1 and <name>.2.
struct Receiver
{
    std::string name;
    void Service1(cppmicroservices::ServiceEvent const& e) { Count(name + ".1", e); }
    void Service2(cppmicroservices::ServiceEvent const& e) { Count(name + ".2", e); }
    void Bundle1(cppmicroservices::BundleEvent const& e) { Count(name + ".1", e); }
    void Bundle2(cppmicroservices::BundleEvent const& e) { Count(name + ".2", e); }
    void Framework1(cppmicroservices::FrameworkEvent const& e) { Count(name + ".1", e); }
    void Framework2(cppmicroservices::FrameworkEvent const& e) { Count(name + ".2", e); }
};

struct Marker
{
    virtual ~Marker() = default;
};

struct MarkerImpl : Marker
{
};

class DeprecatedListenerTest : public StartedFrameworkTest
{
public:
    void FireServiceEvent()
    {
        context.RegisterService<Marker>(std::make_shared<MarkerImpl>()).Unregister();
    }

    void FireBundleEvent() { context.InstallBundles(FWTEST_BUNDLE_PATH).at(0).Uninstall(); }

    // A FRAMEWORK_ERROR: a service listener throws.
    void FireFrameworkEvent()
    {
        auto token = context.AddServiceListener([](cppmicroservices::ServiceEvent const&)
                                                { throw std::runtime_error("listener fails"); });
        auto reg = context.RegisterService<Marker>(std::make_shared<MarkerImpl>());
        context.RemoveListener(std::move(token));
        reg.Unregister();
    }

protected:
    void SetUp() override
    {
        TakeCalls();
        StartedFrameworkTest::SetUp();
    }

    // Members, so that they outlive the listeners the framework still holds until it stops.
    Receiver receiver{"a"};
    Receiver other{"b"};
};

} // namespace velatest
