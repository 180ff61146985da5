// Component factories ("factory" in a component's description) and the configurations of their
// pids used as factory pids ("pid~name"): what is registered, with which properties, and how
// each instance follows its own configuration.
#include "RuntimeHost.h"

#include "cppmicroservices/Constants.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace cppmicroservices;
using runtimetest::RuntimeHost;
using runtimetest::dto::ComponentState;

// A factory with a required configuration: "plain" (with Modified), and "nomodified".
const std::string factories = R"j([
    {"name": "plain", "implementation-class": "dsruntime::Plain", "factory": "plain.factory",
     "factory-properties": {"fp": "v"}, "properties": {"m": 1, "k": 0},
     "configuration-policy": "require", "configuration-pid": ["fac"],
     "service": {"interfaces": ["dsruntime::Service"]}},
    {"name": "nomodified", "implementation-class": "dsruntime::NoModified", "factory": "nm",
     "configuration-policy": "require", "configuration-pid": ["nmfac"], "immediate": true,
     "service": {"interfaces": ["dsruntime::Service"]}}])j";

// Each test gets a host of its own. m_bundle stays a default-constructed handle until the test
// assigns what install returns, and componentId and state look components up through it, so a test
// assigns it before it calls either. registered and use go through the service registry instead.
class ComponentFactory : public ::testing::Test
{
protected:
    // The properties of the services of `component.name`, each as "key=value" in key order,
    // without service.id.
    std::vector<std::string> registered(const std::string& name)
    {
        // One string per matching service, so the tests read the size as the number of
        // registrations and the text as the exact property set. An unexpected extra property fails
        // the comparison just as a missing one does.
        std::vector<std::string> found;
        for (const auto& ref : m_host.context().GetServiceReferences<dsruntime::Service>(
                 "(component.name=" + name + ")"))
        {
            // The map orders the keys by their bytes, so the expected strings don't depend on the
            // order GetPropertyKeys gives: component.id comes before component.name, then k, m and
            // service.scope.
            std::map<std::string, std::string> sorted;
            for (const auto& key : ref.GetPropertyKeys())
            {
                // service.id is given by the framework and can't be written into an expected
                // string; objectclass is left out too, as the lookup by interface already settles
                // it.
                if (key != Constants::SERVICE_ID && key != Constants::OBJECTCLASS)
                {
                    sorted[key] = ref.GetProperty(key).ToStringNoExcept();
                }
            }
            std::string text;
            for (const auto& [key, value] : sorted)
            {
                // The space goes in front of each pair but the first: k=1 and m=1 give "k=1 m=1",
                // with nothing to trim at the end.
                text += (text.empty() ? "" : " ") + key + "=" + value;
            }
            found.push_back(text);
        }
        return found;
    }

    // Gets the first service of that name, or null when none is registered. Getting it is what
    // activates a delayed component, so the tests call this when they want constructor and
    // Activate entries in the journal. The name goes into the LDAP filter unescaped and must hold
    // no filter characters such as parentheses or an asterisk.
    std::shared_ptr<dsruntime::Service> use(const std::string& name)
    {
        auto refs = m_host.context().GetServiceReferences<dsruntime::Service>(
            "(component.name=" + name + ")");
        return refs.empty() ? nullptr : m_host.context().GetService(refs.front());
    }

    // A new factory configuration of `factoryPid`, updated; its pid.
    std::string createInstance(const std::string& factoryPid, const AnyMap& properties)
    {
        auto config = m_host.admin().CreateFactoryConfiguration(factoryPid);
        RuntimeHost::settle(config->Update(properties));
        // The pid is made by Configuration Admin, so callers build the instance's name from this
        // result: the component's name, an underscore, then the pid.
        return config->GetPid();
    }

    // The id of the first configuration of the component, or 0 when it has none.
    unsigned long componentId(const std::string& name)
    {
        auto found = m_host.runtime().GetComponentConfigurationDTOs(
            m_host.runtime().GetComponentDescriptionDTO(m_bundle, name));
        return found.empty() ? 0ul : found.front().id;
    }

    ComponentState state(const std::string& name)
    {
        auto found = m_host.runtime().GetComponentConfigurationDTOs(
            m_host.runtime().GetComponentDescriptionDTO(m_bundle, name));
        // EXPECT, since ASSERT can't be used in a function that returns a value. The fallback
        // below keeps front() off an empty vector, but it equals a state some tests expect; this
        // check is what makes those tests fail when there is no configuration.
        EXPECT_EQ(found.size(), 1u) << name;
        return found.empty() ? ComponentState::UNSATISFIED_REFERENCE : found.front().state;
    }

    RuntimeHost m_host;
    Bundle m_bundle;
};

TEST_F(ComponentFactory, WithoutConfigurationIsRegisteredWithItsFactoryProperties)
{
    m_bundle = m_host.install(R"j([{"name": "plain", "implementation-class": "dsruntime::Plain",
        "factory": "plain.factory", "factory-properties": {"fp": "v"}, "properties": {"m": 1},
        "service": {"interfaces": ["dsruntime::Service"]}}])j");
    // The manifest's m=1 must be missing here and in the constructor's properties below, while
    // fp=v is in both.
    EXPECT_EQ(
        registered("plain"),
        std::vector<std::string>{
            "component.factory=plain.factory component.name=plain fp=v service.scope=singleton"})
        << "no component.id, and the factory's properties instead of the manifest's";
    ASSERT_TRUE(use("plain"));
    EXPECT_EQ(dsrefs::TakeJournal()["plain"],
              "ctor(component.factory=plain.factory,fp=v) Activate");
}

TEST_F(ComponentFactory, WithConfigurationIsNeverSatisfiedItself)
{
    // The factory pid itself is configured both before the install and after it, so a
    // configuration found at start and one that arrives later are both shown not to satisfy the
    // factory.
    m_host.configure("fac", AnyMap{{"base", 1}});
    m_bundle = m_host.install(factories);
    m_host.configure("fac", AnyMap{{"base", 2}});
    EXPECT_TRUE(registered("plain").empty());
    EXPECT_EQ(state("plain"), ComponentState::UNSATISFIED_REFERENCE);
    EXPECT_TRUE(dsrefs::TakeJournal().empty());
}

TEST_F(ComponentFactory, MakesOneInstancePerFactoryConfiguration)
{
    // This base=1 must not turn up in any instance's properties; the exact string compared below
    // would show it.
    m_host.configure("fac", AnyMap{{"base", 1}});
    m_bundle = m_host.install(factories);
    const auto first = createInstance("fac", AnyMap{{"k", 1}});
    // A named factory configuration has a predictable pid, fac~named, unlike the one
    // createInstance makes.
    const auto named = m_host.admin().GetFactoryConfiguration("fac", "named");
    RuntimeHost::settle(named->Update(AnyMap{{"k", 2}}));
    ASSERT_EQ(named->GetPid(), "fac~named");
    const auto firstName = "plain_" + first;
    // k is 0 in the manifest and 1 in the configuration, which wins; m=1 comes from the manifest
    // alone. The factory's fp is not passed on.
    EXPECT_EQ(registered(firstName),
              std::vector<std::string>{"component.id=" + std::to_string(componentId(firstName)) +
                                       " component.name=" + firstName +
                                       " k=1 m=1 service.scope=singleton"})
        << "the manifest's properties and its configuration's, not the factory pid's own";
    EXPECT_EQ(registered("plain_fac~named").size(), 1u);
    // Checked before the service is got: the instance is delayed, so it is satisfied but not yet
    // active.
    EXPECT_EQ(state(firstName), ComponentState::SATISFIED);
    ASSERT_TRUE(use(firstName));
    EXPECT_EQ(dsrefs::TakeJournal()[firstName], "ctor(k=1,m=1) Activate");
}

TEST_F(ComponentFactory, MakesTheInstancesOfConfigurationsThatCameBeforeIt)
{
    const auto pid = createInstance("fac", AnyMap{{"k", 1}});
    m_bundle = m_host.install(factories);
    EXPECT_EQ(registered("plain_" + pid).size(), 1u);
    // The configuration outlives the stop, so the restart makes the instance again without another
    // update.
    m_bundle.Stop();
    EXPECT_TRUE(registered("plain_" + pid).empty());
    m_bundle.Start();
    EXPECT_EQ(registered("plain_" + pid).size(), 1u);
}

TEST_F(ComponentFactory, GivesAnUpdateToItsOwnInstanceOnly)
{
    m_bundle = m_host.install(factories);
    auto config = m_host.admin().GetFactoryConfiguration("fac", "a");
    RuntimeHost::settle(config->Update(AnyMap{{"k", 1}}));
    // A second instance of the same factory, whose k=9 must stay out of the journal when its
    // sibling is updated.
    createInstance("fac", AnyMap{{"k", 9}});
    auto other = m_host.admin().GetFactoryConfiguration("nmfac", "b");
    RuntimeHost::settle(other->Update(AnyMap{{"k", 1}}));
    // Activates the delayed plain instance, as only an active one can get Modified. The nomodified
    // instance is immediate and needs no such call.
    ASSERT_TRUE(use("plain_fac~a"));
    // Drops what the setup wrote, so that the journal taken below holds just the effects of the
    // two updates.
    dsrefs::TakeJournal();
    RuntimeHost::settle(config->Update(AnyMap{{"k", 2}}));
    RuntimeHost::settle(other->Update(AnyMap{{"k", 2}}));
    auto journal = dsrefs::TakeJournal();
    EXPECT_EQ(journal.size(), 2u);
    // No constructor or destructor entry: the same object took the new properties.
    EXPECT_EQ(journal["plain_fac~a"], "Modified(k=2,m=1)");
    EXPECT_EQ(journal["nomodified_nmfac~b"], "Deactivate dtor ctor(k=2) Activate")
        << "without Modified, made anew";
}

TEST_F(ComponentFactory, TakesARemovedConfigurationsInstanceAwayAndBringsItBack)
{
    m_bundle = m_host.install(factories);
    auto gone = m_host.admin().GetFactoryConfiguration("nmfac", "gone");
    RuntimeHost::settle(gone->Update(AnyMap{{"k", 1}}));
    auto kept = m_host.admin().GetFactoryConfiguration("nmfac", "kept");
    RuntimeHost::settle(kept->Update(AnyMap{{"k", 1}}));
    // Read before the removal, to be compared once the configuration is back.
    const auto id = componentId("nomodified_nmfac~gone");
    dsrefs::TakeJournal();
    RuntimeHost::settle(gone->Remove());
    EXPECT_TRUE(registered("nomodified_nmfac~gone").empty());
    EXPECT_EQ(registered("nomodified_nmfac~kept").size(), 1u);
    auto journal = dsrefs::TakeJournal();
    // One entry means that the kept instance of the same factory was not touched.
    EXPECT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal["nomodified_nmfac~gone"], "Deactivate dtor");
    EXPECT_EQ(state("nomodified_nmfac~gone"), ComponentState::UNSATISFIED_REFERENCE)
        << "its description stays with its bundle";
    // Asked for anew under the same name, since the earlier object's configuration was removed.
    // The pid is again nmfac~gone, and so the instance's name is the same.
    auto again = m_host.admin().GetFactoryConfiguration("nmfac", "gone");
    RuntimeHost::settle(again->Update(AnyMap{{"k", 3}}));
    EXPECT_EQ(dsrefs::TakeJournal()["nomodified_nmfac~gone"], "ctor(k=3) Activate");
    EXPECT_EQ(componentId("nomodified_nmfac~gone"), id) << "the same component configuration";
}

TEST_F(ComponentFactory, InstancesSatisfyWhatReferencesThem)
{
    m_bundle = m_host.install(R"j([
        {"name": "nomodified", "implementation-class": "dsruntime::NoModified", "factory": "nm",
         "configuration-policy": "require", "configuration-pid": ["nmfac"],
         "service": {"interfaces": ["dsruntime::Service"]}},
        {"name": "dynamic", "implementation-class": "dsruntime::Dynamic",
         "references": [{"name": "Dep", "interface": "dsruntime::Service",
                         "cardinality": "1..n", "policy": "dynamic"}]}])j");
    // The factory component offers the same interface but isn't registered, so it doesn't count
    // towards the 1..n reference.
    EXPECT_EQ(state("dynamic"), ComponentState::UNSATISFIED_REFERENCE);
    createInstance("nmfac", AnyMap{{"k", 1}});
    EXPECT_EQ(state("dynamic"), ComponentState::ACTIVE);
    // The reference is dynamic and multiple, so the second instance is bound next to the first:
    // two bound services under one satisfied reference.
    createInstance("nmfac", AnyMap{{"k", 2}});
    auto found = m_host.runtime().GetComponentConfigurationDTOs(
        m_host.runtime().GetComponentDescriptionDTO(m_bundle, "dynamic"));
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(found.front().satisfiedReferences.size(), 1u);
    EXPECT_EQ(found.front().satisfiedReferences.front().boundServices.size(), 2u);
}

TEST_F(ComponentFactory, LeavesItsInstancesAloneWhenDisabled)
{
    m_bundle = m_host.install(factories);
    const auto pid = createInstance("nmfac", AnyMap{{"k", 1}});
    // The instance is immediate and was activated on creation; with those entries dropped, an
    // empty journal below means it was not deactivated.
    dsrefs::TakeJournal();
    RuntimeHost::settle(m_host.runtime().DisableComponent(
        m_host.runtime().GetComponentDescriptionDTO(m_bundle, "nomodified")));
    EXPECT_EQ(registered("nomodified_" + pid).size(), 1u);
    EXPECT_TRUE(dsrefs::TakeJournal().empty());
}

TEST(FactoryConfiguration, OfAnotherComponentsPidMakesNothing)
{
    RuntimeHost host;
    // This component has a configuration pid but no "factory", so a factory configuration of that
    // pid has nothing to make instances from.
    auto bundle = host.install(R"j([{"name": "plain", "implementation-class": "dsruntime::Plain",
        "configuration-policy": "require", "configuration-pid": ["p"],
        "service": {"interfaces": ["dsruntime::Service"]}}])j");
    RuntimeHost::settle(host.admin().CreateFactoryConfiguration("p")->Update(AnyMap{{"k", 1}}));
    // Asked without a filter, so that an instance under any name would be seen.
    EXPECT_TRUE(host.context().GetServiceReferences<dsruntime::Service>().empty());
    EXPECT_EQ(host.runtime().GetComponentDescriptionDTOs({bundle}).size(), 1u);
}

// An instance's records: described as its factory is (the manifest's properties), configured
// by its configuration alone, and enabled and disabled on its own.
TEST_F(ComponentFactory, InstanceOfAPidNameConfigurationIsDescribedAndEnabledOnItsOwn)
{
    m_bundle = m_host.install(factories);
    // Got by its full pid instead of as a factory configuration: a pid of the form pid~name is
    // enough to make an instance.
    auto direct = m_host.admin().GetConfiguration("fac~direct");
    RuntimeHost::settle(direct->Update(AnyMap{{"k", 1}}));
    auto& runtime = m_host.runtime();
    const auto instance = runtime.GetComponentDescriptionDTO(m_bundle, "plain_fac~direct");
    const auto factory = runtime.GetComponentDescriptionDTO(m_bundle, "plain");
    EXPECT_EQ(instance.implementationClass, factory.implementationClass);
    // The description keeps the manifest's values; the configuration's k=1 shows only in the
    // registered service's properties below.
    EXPECT_EQ(instance.properties, factory.properties);
    EXPECT_EQ(instance.serviceInterfaces, factory.serviceInterfaces);
    EXPECT_EQ(instance.immediate, factory.immediate);
    const auto id = componentId("plain_fac~direct");
    EXPECT_EQ(registered("plain_fac~direct"),
              std::vector<std::string>{"component.id=" + std::to_string(id) +
                                       " component.name=plain_fac~direct k=1 m=1 "
                                       "service.scope=singleton"});
    EXPECT_TRUE(runtime.IsComponentEnabled(instance));
    RuntimeHost::settle(runtime.DisableComponent(instance));
    EXPECT_TRUE(registered("plain_fac~direct").empty());
    EXPECT_TRUE(runtime.IsComponentEnabled(factory)) << "the factory stays enabled";
    // The configuration is still there, so enabling alone brings the service back.
    RuntimeHost::settle(runtime.EnableComponent(instance));
    EXPECT_EQ(registered("plain_fac~direct").size(), 1u);
    EXPECT_EQ(state("plain"), ComponentState::UNSATISFIED_REFERENCE);
}

} // namespace
