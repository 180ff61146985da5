// The ServiceComponentRuntime service of Declarative Services: how it is registered, the
// descriptions and configurations it reports (every field of their records), and how it enables
// and disables components. The runtime bundle is installed with the manifest each case gives.
#include "RuntimeHost.h"

#include "cppmicroservices/Constants.h"
#include "cppmicroservices/ServiceEvent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace cppmicroservices;
using runtimetest::NamedDep;
using runtimetest::RuntimeHost;
using runtimetest::dto::ComponentConfigurationDTO;
using runtimetest::dto::ComponentDescriptionDTO;
using runtimetest::dto::ComponentState;

// Compares the exact stored type, with no conversions, so an expected string tells the integer 1
// from the boolean true. A type not in the chain, such as a plain long, gives "other".
std::string typeName(const Any& value)
{
    if (value.Type() == typeid(int))
    {
        return "int";
    }
    if (value.Type() == typeid(bool))
    {
        return "bool";
    }
    if (value.Type() == typeid(std::string))
    {
        return "string";
    }
    if (value.Type() == typeid(unsigned long))
    {
        return "ulong";
    }
    if (value.Type() == typeid(double))
    {
        return "double";
    }
    // The element types are not looked at: a JSON [1, 2] renders as "[1,2]:list" whatever numeric
    // type its elements have.
    if (value.Type() == typeid(std::vector<Any>))
    {
        return "list";
    }
    return "other";
}

// Properties in key order as "key=value:type"; component.id shows as "#" when it is `id`.
std::string renderProperties(const std::unordered_map<std::string, Any>& properties,
                             unsigned long id = 0)
{
    // The input map is unordered, so the entries go through a sorted map first; otherwise the
    // rendered text could differ from run to run and could not be compared with a literal.
    std::map<std::string, std::string> sorted;
    for (const auto& [key, value] : properties)
    {
        // The pointer form of any_cast yields null on another type instead of throwing, which is
        // why the null check below stands before the dereference.
        const auto* number = any_cast<unsigned long>(&value);
        // A component id is handed out at run time and cannot be written into an expected string.
        // Only a component.id of type unsigned long equal to `id` becomes "#"; a wrong one keeps
        // its value and shows up in the failure as, say, "7:ulong". Other entries read like
        // "p=1:int".
        sorted[key] = key == "component.id" && number != nullptr && *number == id
                          ? "#"
                          : value.ToStringNoExcept() + ":" + typeName(value);
    }
    std::string text;
    for (const auto& [key, value] : sorted)
    {
        // The separator goes before every entry but the first, so the text has no trailing space;
        // with no properties the result is "{}".
        text += (text.empty() ? "" : " ") + key + "=" + value;
    }
    return "{" + text + "}";
}

// Flattens the record to one line, so that one comparison in DescriptionDTOs covers all the fields
// rendered and a failure shows them side by side. The bundle part is left out here;
// DescribesTheBundleOfAComponent checks it.
std::string renderDescription(const ComponentDescriptionDTO& d)
{
    // The booleans go through std::to_string as integers, hence "enabled=1" and "immediate=0" in
    // the expected strings.
    std::string text = "name=" + d.name + " impl=" + d.implementationClass + " scope=" + d.scope +
                       " enabled=" + std::to_string(d.defaultEnabled) +
                       " immediate=" + std::to_string(d.immediate) + " interfaces=[";
    for (const auto& i : d.serviceInterfaces)
    {
        // A trailing '[' means the list has just been opened, so the first element gets no comma.
        // The same test works for the references below because each of them ends with ')'.
        text += (text.back() == '[' ? "" : ",") + i;
    }
    text += "] properties=" + renderProperties(d.properties) + " references=[";
    for (const auto& r : d.references)
    {
        text += (text.back() == '[' ? "" : ",") + r.name + "(" + r.interfaceName + " " +
                r.cardinality + " " + r.policy + " " + r.policyOption + " target=" + r.target +
                " bind=" + r.bind + " unbind=" + r.unbind + " updated=" + r.updated +
                " scope=" + r.scope + ")";
    }
    return text + "] methods=" + d.activate + "/" + d.deactivate + "/" + d.modified;
}

// The names of services (their property "name"), in the record's order.
std::string renderServices(const std::vector<framework::dto::ServiceReferenceDTO>& services)
{
    // The order is deliberately kept and not sorted, because BoundServicesLeastRankedFirst checks
    // the order itself.
    std::string text;
    for (const auto& s : services)
    {
        // Uses find and not at, so a service registered without a "name" renders as "?" instead of
        // ending the test with an exception.
        auto it = s.properties.find("name");
        text += (text.empty() ? "" : ",") +
                (it == s.properties.end() ? "?" : it->second.ToStringNoExcept());
    }
    return text;
}

// Passing c.id on to renderProperties makes "#" mean that the component.id property agrees with
// the record's own id. The state prints as a number: the cases below expect 0 for unsatisfied, 1
// for satisfied and 2 for active.
std::string renderConfiguration(const ComponentConfigurationDTO& c)
{
    std::string text = "state=" + std::to_string(static_cast<int>(c.state)) +
                       " properties=" + renderProperties(c.properties, c.id);
    for (const auto& r : c.satisfiedReferences)
    {
        // The target is put in parentheses of its own. Without a target this reads "Dep()[a]";
        // with the filter (name=b) it reads "Dep((name=b))[...]".
        text +=
            " satisfied:" + r.name + "(" + r.target + ")[" + renderServices(r.boundServices) + "]";
    }
    for (const auto& r : c.unsatisfiedReferences)
    {
        // An unsatisfied reference lists its targetServices, where a satisfied one lists its
        // boundServices. A component without references adds nothing after its properties.
        text += " unsatisfied:" + r.name + "(" + r.target + ")[" +
                renderServices(r.targetServices) + "]";
    }
    return text;
}

// Fetches a fresh record at each call. For an unknown name the runtime returns a record with an
// empty name, which the check reports here; the check is not fatal, since ASSERT macros cannot be
// used in a function that returns a value.
ComponentDescriptionDTO described(RuntimeHost& host, const Bundle& bundle, const std::string& name)
{
    auto d = host.runtime().GetComponentDescriptionDTO(bundle, name);
    EXPECT_EQ(d.name, name);
    return d;
}

// Looks up the description first, because the runtime takes a description and not a name. The
// result is empty for a disabled component.
std::vector<ComponentConfigurationDTO> configurations(RuntimeHost& host, const Bundle& bundle,
                                                      const std::string& name)
{
    return host.runtime().GetComponentConfigurationDTOs(described(host, bundle, name));
}

TEST(ServiceComponentRuntime, IsASingletonRegisteredByTheDeclarativeServicesBundle)
{
    RuntimeHost host;
    auto refs = host.context().GetServiceReferences<runtimetest::scr::ServiceComponentRuntime>();
    // Fatal on purpose: front() on an empty vector would be undefined behaviour.
    ASSERT_EQ(refs.size(), 1u);
    const auto& ref = refs.front();
    EXPECT_EQ(ref.GetBundle().GetSymbolicName(), "declarative_services");
    // any_cast throws if the property has another type, so this checks that the scope is stored as
    // a string as well as its value.
    EXPECT_EQ(any_cast<std::string>(ref.GetProperty(Constants::SERVICE_SCOPE)),
              Constants::SCOPE_SINGLETON);
    // The object class is a list and renders in brackets; a single entry shows that the service is
    // registered under this one interface only.
    EXPECT_EQ(ref.GetProperty(Constants::OBJECTCLASS).ToStringNoExcept(),
              "[cppmicroservices::service::component::runtime::ServiceComponentRuntime]");
}

struct DescriptionCase
{
    std::string name;
    // A single JSON object; the test puts the array brackets around it, unlike ConfigurationCase,
    // which holds the whole array.
    std::string component;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const DescriptionCase& c, std::ostream* os)
{
    *os << c.name;
}

class DescriptionDTOs : public ::testing::TestWithParam<DescriptionCase>
{
};

// Each case builds its own host, so no component or service of one case can be seen by another.
TEST_P(DescriptionDTOs, SayWhatTheManifestDeclaresWithTheDefaultsFilledIn)
{
    RuntimeHost host;
    auto bundle = host.install("[" + GetParam().component + "]");
    // Asking for this one bundle keeps components of other bundles out of the result, so exactly
    // one record is expected.
    auto all = host.runtime().GetComponentDescriptionDTOs({bundle});
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(renderDescription(all.front()), GetParam().expected);
}

// What the manifests leave out shows the defaults. Without a stated "immediate", a component with
// a service is delayed (immediate=0) and one without is immediate (1). A missing name becomes the
// class name, and a leading "::" is dropped from interfaces. References default to 1..1, static
// and reluctant, while "Static" and "Greedy" keep the case they were written in. The raw strings
// need the delimiter j because a target such as "(name=a)" contains the characters that would end
// a plain raw string.
INSTANTIATE_TEST_SUITE_P(
    ServiceComponentRuntime, DescriptionDTOs,
    ::testing::Values(
        DescriptionCase{
            "DelayedWithServiceAndProperties",
            R"j({"name": "plain", "implementation-class": "dsruntime::Plain",
                "service": {"interfaces": ["dsruntime::Service"]},
                "properties": {"i": 1, "b": true, "s": "x", "d": 1.5, "l": [1, 2]}})j",
            "name=plain impl=dsruntime::Plain scope=singleton enabled=1 immediate=0 "
            "interfaces=[dsruntime::Service] properties={b=1:bool d=1.5:double i=1:int "
            "l=[1,2]:list s=x:string} references=[] methods=Activate/Deactivate/Modified"},
        DescriptionCase{
            "DisabledImmediateOfBundleScopeWithColonsStripped",
            R"j({"name": "plain", "implementation-class": "dsruntime::Plain", "enabled": false,
                "immediate": true,
                "service": {"interfaces": ["::dsruntime::Service"], "scope": "bundle"}})j",
            "name=plain impl=dsruntime::Plain scope=bundle enabled=0 immediate=1 "
            "interfaces=[dsruntime::Service] properties={} references=[] "
            "methods=Activate/Deactivate/Modified"},
        DescriptionCase{"WithoutServiceNamedByItsClass", R"j({"implementation-class": "plain"})j",
                        "name=plain impl=plain scope=singleton enabled=1 immediate=1 "
                        "interfaces=[] properties={} references=[] "
                        "methods=Activate/Deactivate/Modified"},
        DescriptionCase{
            "ReferencesAsWrittenWithDefaults",
            R"j({"name": "dynamic", "implementation-class": "dsruntime::Dynamic",
                "references": [
                  {"name": "Dep", "interface": "::dsruntime::Dep"},
                  {"name": "Other", "interface": "dsruntime::Dep", "cardinality": "0..n",
                   "policy": "Static", "policy-option": "Greedy", "target": "(name=a)"}]})j",
            "name=dynamic impl=dsruntime::Dynamic scope=singleton enabled=1 immediate=1 "
            "interfaces=[] properties={} "
            "references=[Dep(dsruntime::Dep 1..1 static reluctant target= bind= unbind= "
            "updated= scope=bundle),Other(dsruntime::Dep 0..n Static Greedy target=(name=a) "
            "bind= unbind= updated= scope=bundle)] methods=Activate/Deactivate/Modified"},
        DescriptionCase{
            "ComponentFactoryWithTheManifestsProperties",
            R"j({"name": "plain", "implementation-class": "dsruntime::Plain", "factory": "f",
                "factory-properties": {"fp": "v"}, "properties": {"p": 1},
                "service": {"interfaces": ["dsruntime::Service"]}})j",
            "name=plain impl=dsruntime::Plain scope=singleton enabled=1 immediate=0 "
            "interfaces=[dsruntime::Service] properties={p=1:int} references=[] "
            "methods=Activate/Deactivate/Modified"}));

// The install is bracketed by two clock readings, since its exact time cannot be known beforehand.
TEST(ServiceComponentRuntime, DescribesTheBundleOfAComponent)
{
    RuntimeHost host;
    const auto before = std::chrono::system_clock::now();
    auto bundle = host.install(R"j([{"implementation-class": "plain"}])j");
    const auto after = std::chrono::system_clock::now();
    const auto seconds = [](std::chrono::system_clock::time_point t)
    {
        // The cast drops the fraction of a second, so both bounds below allow one second of slack.
        return static_cast<unsigned long>(
            std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count());
    };
    const auto d = described(host, bundle, "plain").bundle;
    EXPECT_EQ(d.id, static_cast<unsigned long>(bundle.GetBundleId()));
    EXPECT_EQ(d.state, static_cast<uint32_t>(Bundle::STATE_ACTIVE));
    EXPECT_EQ(d.symbolicName, "dsruntime_bundle");
    EXPECT_EQ(d.version, "2.3.4");
    // The slack is added to the left side rather than subtracted from the right, which keeps the
    // unsigned arithmetic from wrapping. With readings of 100 before and 101 after, values from 99
    // to 102 pass.
    EXPECT_GE(d.lastModified + 1, seconds(before)) << "the install time, in seconds";
    EXPECT_LE(d.lastModified, seconds(after) + 1);
}

TEST(ServiceComponentRuntime, ListsTheActiveBundlesComponentsByBundleThenName)
{
    RuntimeHost host;
    // Declared out of name order, with "plain" disabled: the listing has to sort the names, and it
    // includes disabled components.
    auto first = host.install(R"j([{"implementation-class": "plain3"},
                                  {"implementation-class": "plain", "enabled": false},
                                  {"implementation-class": "plain2"}])j");
    // Declares the same component name as the first bundle, so only the bundle part of the text
    // tells the two apart; this one reports as "dsruntime_other".
    auto second = host.install(R"j([{"implementation-class": "plain"}])j", true, true);
    const auto names = [](const std::vector<ComponentDescriptionDTO>& dtos)
    {
        std::string text;
        for (const auto& d : dtos)
        {
            text += (text.empty() ? "" : " ") + d.bundle.symbolicName + "/" + d.name;
        }
        return text;
    };
    auto& runtime = host.runtime();
    EXPECT_EQ(names(runtime.GetComponentDescriptionDTOs()),
              "dsruntime_bundle/plain dsruntime_bundle/plain2 dsruntime_bundle/plain3 "
              "dsruntime_other/plain");
    // With an explicit list the caller's order counts and duplicates are not merged: `second` is
    // given twice and its component appears at both ends.
    EXPECT_EQ(names(runtime.GetComponentDescriptionDTOs({second, first, second})),
              "dsruntime_other/plain dsruntime_bundle/plain dsruntime_bundle/plain2 "
              "dsruntime_bundle/plain3 dsruntime_other/plain")
        << "the bundles given, in their order, each time given";
    // A bundle that declares no components gives an empty list, and an unknown name gives a record
    // with an empty name; neither is an exception.
    EXPECT_TRUE(runtime.GetComponentDescriptionDTOs({host.context().GetBundle()}).empty());
    EXPECT_TRUE(runtime.GetComponentDescriptionDTO(first, "none").name.empty());
    // Once stopped, the bundle drops out of the full listing and also gives nothing when asked for
    // by itself. These queries stay quiet, unlike the calls that take a description, which throw
    // (see RefusesADescriptionNoActiveBundleDeclares).
    first.Stop();
    EXPECT_EQ(names(runtime.GetComponentDescriptionDTOs()), "dsruntime_other/plain");
    EXPECT_TRUE(runtime.GetComponentDescriptionDTOs({first}).empty());
    EXPECT_TRUE(runtime.GetComponentDescriptionDTO(first, "plain").name.empty());
}

struct ConfigurationCase
{
    std::string name;
    // The whole JSON array, passed to install as it is. It must declare exactly one component, as
    // the test asserts a single description.
    std::string components;
    // What the host does before the records are taken.
    std::function<void(RuntimeHost&)> setUp;
    // The full output of renderConfiguration, including any satisfied and unsatisfied references.
    std::string expected;
};

void PrintTo(const ConfigurationCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConfigurationDTOs : public ::testing::TestWithParam<ConfigurationCase>
{
};

// Registers in the order given, which decides between services of equal rank. The registration
// objects are dropped at once and the services stay registered, so a case can set up services
// without holding on to them.
void registerDeps(RuntimeHost& host, const std::vector<std::pair<std::string, int>>& deps)
{
    for (const auto& [name, rank] : deps)
    {
        host.context().RegisterService<dsruntime::Dep>(
            std::make_shared<NamedDep>(name),
            ServiceProperties{{"name", name}, {Constants::SERVICE_RANKING, rank}});
    }
}

TEST_P(ConfigurationDTOs, SayWhereTheComponentIsAndWhatItIsBoundTo)
{
    RuntimeHost host;
    auto bundle = host.install(GetParam().components);
    // Runs after the install, so the component is already enabled when services or configurations
    // arrive. The records are read straight afterwards, so whatever setUp starts has to have taken
    // effect when it returns.
    GetParam().setUp(host);
    auto all = host.runtime().GetComponentDescriptionDTOs({bundle});
    ASSERT_EQ(all.size(), 1u);
    auto found = host.runtime().GetComponentConfigurationDTOs(all.front());
    ASSERT_EQ(found.size(), 1u);
    const auto& c = found.front();
    // Holds for the component factory too, although its properties carry no component.id. An id of
    // 0 is thus free to mean "no configuration", as idOf uses it further down.
    EXPECT_NE(c.id, 0u);
    EXPECT_EQ(c.description.name, all.front().name);
    EXPECT_EQ(renderConfiguration(c), GetParam().expected);
}

// A delayed component stays at state 1 because nobody has asked for its service, while an
// immediate one is at 2 straight after the install. The factory case is the counterpart of the one
// in DescriptionDTOs: the same manifest shows "p" in the description, but "fp" and
// component.factory in the configuration.
INSTANTIATE_TEST_SUITE_P(
    ServiceComponentRuntime, ConfigurationDTOs,
    ::testing::Values(
        ConfigurationCase{"ImmediateIsActive",
                          R"j([{"implementation-class": "plain", "properties": {"p": 1}}])j",
                          [](RuntimeHost&) {},
                          "state=2 properties={component.id=# component.name=plain:string "
                          "p=1:int}"},
        ConfigurationCase{"DelayedIsSatisfied",
                          R"j([{"implementation-class": "plain",
                               "service": {"interfaces": ["dsruntime::Service"]}}])j",
                          [](RuntimeHost&) {},
                          "state=1 properties={component.id=# component.name=plain:string}"},
        ConfigurationCase{"WithoutItsRequiredConfigurationIsUnsatisfied",
                          R"j([{"implementation-class": "plain",
                               "configuration-policy": "require", "configuration-pid": ["c"]}])j",
                          [](RuntimeHost&) {},
                          "state=0 properties={component.id=# component.name=plain:string}"},
        ConfigurationCase{
            "ConfiguredHasTheConfigurationsProperties",
            R"j([{"implementation-class": "plain", "properties": {"p": 1, "q": 1},
                 "configuration-policy": "require", "configuration-pid": ["c"]}])j",
            [](RuntimeHost& host) {
                // The configuration is laid over the manifest's properties: q goes from 1 to 2,
                // and p, which it does not mention, keeps its 1. Until it arrives the "require"
                // policy holds the component unsatisfied.
                host.configure("c", AnyMap{{"q", 2}});
            },
            "state=2 properties={component.id=# component.name=plain:string p=1:int q=2:int}"},
        ConfigurationCase{"MissingAReferenceIsUnsatisfied",
                          R"j([{"implementation-class": "static",
                 "references": [{"name": "Dep", "interface": "dsruntime::Dep",
                                 "target": "(name=b)"}]}])j",
                          [](RuntimeHost& host) {
                              // The service has the right interface but the wrong name for the
                              // target (name=b), so the list of target services stays empty.
                              registerDeps(host, {{"a", 0}});
                          },
                          "state=0 properties={component.id=# component.name=static:string} "
                          "unsatisfied:Dep((name=b))[]"},
        ConfigurationCase{"BoundServicesLeastRankedFirst",
                          R"j([{"implementation-class": "dynamics",
                 "references": [{"name": "Dep", "interface": "dsruntime::Dep",
                                 "cardinality": "1..n", "policy": "dynamic"}]}])j",
                          [](RuntimeHost& host) {
                              // Ascending service order: the lower rank comes first, and of two
                              // equal ranks the one registered later. So c and b (both 0, c
                              // registered after b) come first, then a (5), then d (7), giving
                              // [c,b,a,d].
                              registerDeps(host, {{"a", 5}, {"b", 0}, {"c", 0}, {"d", 7}});
                          },
                          "state=2 properties={component.id=# component.name=dynamics:string} "
                          "satisfied:Dep()[c,b,a,d]"},
        ConfigurationCase{
            "UnsatisfiedConfigurationStillBinds",
            R"j([{"implementation-class": "statics", "configuration-policy": "require",
                 "configuration-pid": ["c"],
                 "references": [{"name": "Dep", "interface": "dsruntime::Dep",
                                 "cardinality": "0..n", "policy-option": "greedy"}]}])j",
            [](RuntimeHost& host) {
                // The reference is optional and would be satisfied without any service; being
                // greedy, it picks up "a" all the same. Only the missing configuration "c" keeps
                // the state at 0.
                registerDeps(host, {{"a", 0}});
            },
            "state=0 properties={component.id=# component.name=statics:string} "
            "satisfied:Dep()[a]"},
        ConfigurationCase{"ComponentFactoryHasItsFactoryPropertiesAndNoComponentId",
                          R"j([{"implementation-class": "plain", "factory": "f",
                               "factory-properties": {"fp": "v"}, "properties": {"p": 1},
                               "service": {"interfaces": ["dsruntime::Service"]}}])j",
                          [](RuntimeHost&) {},
                          "state=1 properties={component.factory=f:string "
                          "component.name=plain:string fp=v:string}"}));

TEST(ServiceComponentRuntime, DescribesABoundServiceAsTheRegistryHasIt)
{
    RuntimeHost host;
    auto bundle = host.install(R"j([{"implementation-class": "static",
        "references": [{"name": "Dep", "interface": "dsruntime::Dep"}]}])j");
    // The registration is kept because the reference the record is compared with comes from it.
    // The arrival satisfies the mandatory reference before RegisterService returns, so nothing has
    // to be waited for.
    auto registration = host.context().RegisterService<dsruntime::Dep>(
        std::make_shared<NamedDep>("a"), ServiceProperties{{"name", std::string("a")}});
    auto found = configurations(host, bundle, "static");
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(found.front().satisfiedReferences.size(), 1u);
    // A reference into `found`, which therefore has to outlive it.
    const auto& bound = found.front().satisfiedReferences.front().boundServices;
    ASSERT_EQ(bound.size(), 1u);
    const auto reference = registration.GetReference();
    // The registry stores the service id as a long and the record has an unsigned long, hence the
    // cast; any_cast has to name the stored type exactly or it throws.
    EXPECT_EQ(bound.front().id, static_cast<unsigned long>(
                                    any_cast<long>(reference.GetProperty(Constants::SERVICE_ID))));
    EXPECT_EQ(bound.front().bundle, 0u) << "registered by the framework's context";
    // Equal sizes together with the loop below, which finds every registry key in the record, show
    // that the record has no extra and no missing property.
    EXPECT_EQ(bound.front().properties.size(), reference.GetPropertyKeys().size());
    for (const auto& key : reference.GetPropertyKeys())
    {
        EXPECT_EQ(bound.front().properties.at(key).ToStringNoExcept(),
                  reference.GetProperty(key).ToStringNoExcept())
            << key;
    }
    // Only the component's own bundle uses the service: the test looks at the reference but never
    // gets the service itself.
    EXPECT_EQ(bound.front().usingBundles,
              std::vector<unsigned long>{static_cast<unsigned long>(bundle.GetBundleId())});
}

// A disabled component still has a description but no configuration at all, whereas an enabled one
// that lacks something has a configuration with state 0.
TEST(ServiceComponentRuntime, HasNoConfigurationOfADisabledComponent)
{
    RuntimeHost host;
    auto bundle = host.install(R"j([{"implementation-class": "plain", "enabled": false}])j");
    auto d = described(host, bundle, "plain");
    EXPECT_FALSE(host.runtime().IsComponentEnabled(d));
    EXPECT_TRUE(host.runtime().GetComponentConfigurationDTOs(d).empty());
}

TEST(ServiceComponentRuntime, EnablesOnAnotherThreadAndSaysSoAtOnce)
{
    RuntimeHost host;
    // Having a service makes the component delayed, so enabling it registers the service without
    // constructing an instance; that is why SATISFIED and not active is expected below.
    auto bundle = host.install(R"j([{"implementation-class": "plain", "enabled": false,
        "service": {"interfaces": ["dsruntime::Service"]}}])j");
    std::promise<std::thread::id> registeredOn;
    // Added before the component is enabled, as the registration could otherwise be over before
    // anyone listens. The filter matters because a promise can be set only once.
    auto token = host.context().AddServiceListener(
        [&registeredOn](const ServiceEvent& e)
        {
            if (e.GetType() == ServiceEvent::SERVICE_REGISTERED)
            {
                // Service listeners run synchronously on the thread that registers the service, so
                // this is the id of the thread doing the enabling.
                registeredOn.set_value(std::this_thread::get_id());
            }
        },
        "(component.name=plain)");
    auto d = described(host, bundle, "plain");
    auto done = host.runtime().EnableComponent(d);
    // Has to be asked before settle: the point is that the enabled flag changes within the call,
    // not when the work behind `done` is finished.
    EXPECT_TRUE(host.runtime().IsComponentEnabled(d)) << "before what follows is done";
    RuntimeHost::settle(done);
    EXPECT_NE(registeredOn.get_future().get(), std::this_thread::get_id());
    auto found = host.runtime().GetComponentConfigurationDTOs(d);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front().state, ComponentState::SATISFIED);
    // The listener refers to registeredOn, which is destroyed before the host; removing it here
    // keeps it from being called while the host shuts down.
    host.context().RemoveListener(std::move(token));
}

TEST(ServiceComponentRuntime, DisablesOnAnotherThreadAndSaysSoAtOnce)
{
    RuntimeHost host;
    auto bundle = host.install(R"j([{"implementation-class": "plain"}])j");
    // Without a service the component is immediate and is constructed during the install. Taking
    // the journal also empties it, so the next look shows only what disabling did.
    ASSERT_EQ(dsrefs::TakeJournal()["plain"], "ctor() Activate");
    auto d = described(host, bundle, "plain");
    auto done = host.runtime().DisableComponent(d);
    EXPECT_FALSE(host.runtime().IsComponentEnabled(d));
    // The teardown runs on the other thread, so the journal and the configurations may be read
    // only after this wait.
    RuntimeHost::settle(done);
    EXPECT_EQ(dsrefs::TakeJournal()["plain"], "Deactivate dtor");
    EXPECT_TRUE(host.runtime().GetComponentConfigurationDTOs(d).empty());
}

// The ids only have to grow, so the test compares them with each other and not with fixed numbers.
// If plain and plain3 had 1 and 2, enabling plain2 would give it a higher one such as 3, and
// plain, disabled and enabled again, would get one higher still.
TEST(ServiceComponentRuntime, GivesEachEnablingANewComponentIdInTheOrderOfEnabling)
{
    RuntimeHost host;
    auto bundle = host.install(R"j([{"implementation-class": "plain"},
                                   {"implementation-class": "plain2", "enabled": false},
                                   {"implementation-class": "plain3"}])j");
    const auto idOf = [&](const std::string& name)
    {
        auto found = configurations(host, bundle, name);
        // Checks for an empty result before front(); 0 stands for "no configuration" and cannot be
        // mistaken for a real id.
        return found.empty() ? 0ul : found.front().id;
    };
    const auto first = idOf("plain");
    const auto third = idOf("plain3");
    EXPECT_EQ(idOf("plain2"), 0u);
    // The components enabled at the start get their ids in the order of the manifest, with the
    // disabled plain2 left out.
    EXPECT_LT(first, third);
    auto& runtime = host.runtime();
    RuntimeHost::settle(runtime.EnableComponent(described(host, bundle, "plain2")));
    EXPECT_GT(idOf("plain2"), third);
    RuntimeHost::settle(runtime.EnableComponent(described(host, bundle, "plain")));
    EXPECT_EQ(idOf("plain"), first) << "enabling an enabled component changes nothing";
    // Empties the journal of the constructions so far, so that the last check sees only the
    // disabling and enabling that follow.
    dsrefs::TakeJournal();
    RuntimeHost::settle(runtime.DisableComponent(described(host, bundle, "plain")));
    // Disabling twice is intended: the second call must neither fail nor tear anything down again,
    // so the journal below has a single "Deactivate dtor".
    RuntimeHost::settle(runtime.DisableComponent(described(host, bundle, "plain")));
    RuntimeHost::settle(runtime.EnableComponent(described(host, bundle, "plain")));
    // The component does not get its old id back: enabling it after a disable makes a new
    // configuration, and its id is above all those given before.
    EXPECT_GT(idOf("plain"), idOf("plain2"));
    EXPECT_EQ(dsrefs::TakeJournal()["plain"], "Deactivate dtor ctor() Activate");
}

TEST(ServiceComponentRuntime, StartsABundleAgainWithItsComponentsAsDeclared)
{
    RuntimeHost host;
    auto bundle = host.install(R"j([{"implementation-class": "plain", "enabled": false}])j");
    // Waited for, so the component is really enabled before the bundle stops; otherwise the final
    // check would not show that the restart undid it.
    RuntimeHost::settle(host.runtime().EnableComponent(described(host, bundle, "plain")));
    bundle.Stop();
    bundle.Start();
    // Enabling at run time does not outlast a stop and start: the manifest's "enabled": false
    // applies again. The description is fetched anew from the restarted bundle.
    EXPECT_FALSE(host.runtime().IsComponentEnabled(described(host, bundle, "plain")));
}

TEST(ServiceComponentRuntime, RefusesADescriptionNoActiveBundleDeclares)
{
    RuntimeHost host;
    auto bundle = host.install(R"j([{"implementation-class": "plain"}])j");
    ComponentDescriptionDTO unknownName;
    unknownName.name = "none";
    unknownName.bundle.id = static_cast<unsigned long>(bundle.GetBundleId());
    ComponentDescriptionDTO unknownBundle;
    unknownBundle.name = "plain";
    unknownBundle.bundle.id = 999;
    // Taken while the bundle is active, so it is a complete and once valid record; after the stop,
    // it is refused only because the bundle is no longer active.
    auto known = described(host, bundle, "plain");
    // Only the two fields used for the lookup are filled in; the rest keep their defaults. This
    // has to be tried before the stop below.
    ComponentDescriptionDTO byNameAndId;
    byNameAndId.name = "plain";
    byNameAndId.bundle.id = known.bundle.id;
    EXPECT_EQ(host.runtime().GetComponentConfigurationDTOs(byNameAndId).size(), 1u)
        << "a description is found by its bundle's id and its name";
    bundle.Stop();
    auto& runtime = host.runtime();
    // All four calls that take a description refuse each of the three records in the same way.
    for (const auto& d : {unknownName, unknownBundle, known})
    {
        EXPECT_THROW(runtime.IsComponentEnabled(d), std::out_of_range) << d.name;
        EXPECT_THROW(runtime.GetComponentConfigurationDTOs(d), std::out_of_range) << d.name;
        // The exception comes from the call itself, before any work is handed to another thread,
        // and not through the returned future.
        EXPECT_THROW(runtime.EnableComponent(d), std::out_of_range) << d.name;
        EXPECT_THROW(runtime.DisableComponent(d), std::out_of_range) << d.name;
    }
}

} // namespace
