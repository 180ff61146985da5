// The glue that SCRCodeGen3 writes, compiled against the framework in use and loaded as
// Declarative Services loads it: each component created through its NewInstance_ entry point,
// given its references as the runtime gives them, asked for its interfaces, and destroyed
// through DeleteInstance_.
#include "GlueComponents.h"

#include <cppmicroservices/ServiceInterface.h>
#include <cppmicroservices/servicecomponent/ComponentContext.hpp>
#include <cppmicroservices/servicecomponent/detail/ComponentInstance.hpp>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{

namespace scd = cppmicroservices::service::component::detail;

struct NamedSource : glue::Source
{
    explicit NamedSource(std::string name) : name(std::move(name)) {}
    std::string Name() const override { return name; }
    std::string name;
};

// The services of each reference, as the runtime locates them, and the component's properties.
class ReferenceContext : public cppmicroservices::service::component::ComponentContext
{
public:
    // Keyed by the reference's name. A missing key and an empty list both mean that no service is
    // available.
    std::map<std::string, std::vector<std::shared_ptr<glue::Source>>> services;

    std::unordered_map<std::string, cppmicroservices::Any> GetProperties() const override
    {
        // Configured reads this with any_cast<std::string>, which needs the exact type, so the
        // literal is wrapped in a std::string first.
        return {{"greeting", cppmicroservices::Any(std::string("hello"))}};
    }
    cppmicroservices::BundleContext GetBundleContext() const override { return {}; }
    cppmicroservices::Bundle GetUsingBundle() const override { return {}; }
    void EnableComponent(const std::string&) override {}
    void DisableComponent(const std::string&) override {}
    cppmicroservices::ServiceReferenceBase GetServiceReference() const override
    {
        throw std::logic_error("the glue does not ask for the component's reference");
    }

protected:
    std::shared_ptr<void> LocateService(const std::string& name,
                                        const std::string& type) const override
    {
        // The service is returned as shared_ptr<void>, and a cast back from void cannot check the
        // type, so the interface id is compared here.
        EXPECT_EQ(type, us_service_interface_iid<glue::Source>());
        const auto found = services.find(name);
        // A reference to one service gets the first one listed, or null if there is none.
        return found == services.end() || found->second.empty() ? nullptr : found->second.front();
    }
    std::shared_ptr<void>
    LocateService(const std::string&, const cppmicroservices::ServiceReferenceBase&) const override
    {
        return nullptr;
    }
    std::vector<std::shared_ptr<void>> LocateServices(const std::string& name,
                                                      const std::string&) const override
    {
        const auto found = services.find(name);
        // The iterator range converts each shared_ptr<Source> to a shared_ptr<void> that shares
        // its ownership; the two vector types do not convert into each other.
        return found == services.end()
                   ? std::vector<std::shared_ptr<void>>{}
                   : std::vector<std::shared_ptr<void>>(found->second.begin(), found->second.end());
    }
};

// The glue module, loaded once for the program as the runtime loads a bundle once.
class GeneratedGlue : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // RTLD_NOW resolves the module's functions at once, so a missing one fails here and not in
        // a later test. RTLD_LOCAL keeps its symbols out of the global scope, so they are looked
        // up through the handle. The suite does not close the handle, because instances run code
        // from the module up to their deletion.
        s_module = ::dlopen(VELA_GLUE_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(s_module, nullptr) << ::dlerror();
    }

    // The instance of the component whose entry points end in `symbol`, created and, with
    // `context`, given its references.
    std::shared_ptr<scd::ComponentInstance> create(const std::string& symbol,
                                                   const std::shared_ptr<ReferenceContext>& context)
    {
        using New = scd::ComponentInstance* (*)();
        using Delete = void (*)(scd::ComponentInstance*);
        auto* const make =
            reinterpret_cast<New>(::dlsym(s_module, ("NewInstance_" + symbol).c_str()));
        auto* const destroy =
            reinterpret_cast<Delete>(::dlsym(s_module, ("DeleteInstance_" + symbol).c_str()));
        // Both entry points are checked before an instance is made, since one without its delete
        // function could not be released.
        if (make == nullptr || destroy == nullptr)
        {
            ADD_FAILURE() << "no entry points for " << symbol;
            return nullptr;
        }
        // The module's own delete function is the deleter, so the instance is freed by the module
        // that allocated it.
        std::shared_ptr<scd::ComponentInstance> instance(make(), destroy);
        // The order matters: the first call constructs the component with its injected references,
        // and the second binds dynamic references to the object that now exists.
        instance->CreateInstance(context);
        instance->BindReferences(context);
        return instance;
    }

    static std::string textOf(scd::ComponentInstance& instance)
    {
        const cppmicroservices::InterfaceMapPtr interfaces = instance.GetInterfaceMap();
        const auto greeting = interfaces->find(us_service_interface_iid<glue::Greeting>());
        if (greeting == interfaces->end())
        {
            ADD_FAILURE() << "the instance offers no glue::Greeting";
            return {};
        }
        // The map holds void pointers, so this cast is right only because the entry was found
        // under the id of Greeting.
        return std::static_pointer_cast<glue::Greeting>(greeting->second)->Text();
    }

    // Static, because GoogleTest makes a new fixture object for each test while the module is
    // loaded once for the suite.
    static inline void* s_module = nullptr;
};

TEST_F(GeneratedGlue, CreatesAComponentWithoutReferences)
{
    const auto instance = create("glue_Plain", std::make_shared<ReferenceContext>());
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(textOf(*instance), "plain");
}

TEST_F(GeneratedGlue, InjectsStaticReferencesOfEitherCardinality)
{
    const auto context = std::make_shared<ReferenceContext>();
    context->services["One"] = {std::make_shared<NamedSource>("one")};
    context->services["Many"] = {std::make_shared<NamedSource>("a"),
                                 std::make_shared<NamedSource>("b")};
    const auto instance = create("glue_Injected", context);
    ASSERT_NE(instance, nullptr);
    // Injected joins the name from "One", a plus sign and the number of services in "Many": "one"
    // and two sources give "one+2".
    EXPECT_EQ(textOf(*instance), "one+2");
}

TEST_F(GeneratedGlue, PassesThePropertiesBeforeTheInjectedReferences)
{
    const auto context = std::make_shared<ReferenceContext>();
    context->services["One"] = {std::make_shared<NamedSource>("world")};
    // The class is Configured, but the entry points end in glue_ConfiguredByName, so the suffix
    // cannot be derived from the class name.
    const auto instance = create("glue_ConfiguredByName", context);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(textOf(*instance), "hello world");
}

TEST_F(GeneratedGlue, BindsAndUnbindsADynamicReferenceByItsName)
{
    const auto context = std::make_shared<ReferenceContext>();
    const auto first = std::make_shared<NamedSource>("first");
    context->services["Source"] = {first};
    const auto instance = create("glue_Bound", context);
    ASSERT_NE(instance, nullptr);
    // create() has already bound `first`, so this removes a service that the component really
    // holds.
    instance->InvokeUnbindMethod("Source", first);
    instance->InvokeBindMethod("Source", std::make_shared<NamedSource>("second"));
    // Bind appends "+" and the name, unbind "-" and the name, so the text records the three calls
    // in order: +first from create(), then -first, then +second.
    EXPECT_EQ(textOf(*instance), "bound+first-first+second");
}

} // namespace
