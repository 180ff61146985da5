// The component's life under Declarative Services, through the built module and the framework,
// as a host drives it: configuration first, then the service, run, update, removal.

#include "nexa/rcf/vela/ExitCode.h"

#include "rcf/ApplicationService.h"

#include "hoststub/Journal.h"
#include "hoststub/Scenario.h"

#include "compendiumsetup/CompendiumBundles.h"

#include <cppmicroservices/Any.h>
#include <cppmicroservices/Bundle.h>
#include <cppmicroservices/BundleContext.h>
#include <cppmicroservices/Framework.h>
#include <cppmicroservices/FrameworkEvent.h>
#include <cppmicroservices/FrameworkFactory.h>
#include <cppmicroservices/ServiceInterface.h>
#include <cppmicroservices/cm/ConfigurationAdmin.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#ifndef VELA_MODULE_PATH
#error "VELA_MODULE_PATH must name the built module"
#endif

namespace
{

using cppmicroservices::AnyMap;
using cppmicroservices::service::cm::Configuration;
using cppmicroservices::service::cm::ConfigurationAdmin;
using hoststub::HostCall;
using hoststub::Journal;
using hoststub::Scenario;
using nexa::rcf::vela::ExitCode;
using nexa::rcf::vela::toInt;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr auto kWait = std::chrono::seconds(20);
const std::string kPid = "tarvexservicehost::rcf::vela";
// The conflict check is the real one, per user and realm: a realm of this process only.
const std::string kRealm = "e2e-" + std::to_string(::getpid());

AnyMap properties(std::initializer_list<std::pair<const std::string, std::string>> values)
{
    AnyMap map(AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS);
    for (const auto& [key, value] : values)
    {
        map[key] = value;
    }
    return map;
}

// The rendered properties that run handed to the common library for `call`.
std::string renderedProperties(HostCall call)
{
    for (const auto& entry : Journal::entries())
    {
        if (entry.call == call && !entry.args.empty())
        {
            return entry.args.front();
        }
    }
    return std::string("<no ") + hoststub::nameOf(call) + " in the journal>";
}

class DsLifecycle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Scripted defaults: the conflict check answers without a lock file, the journal is clear.
        Scenario::reset();
        m_framework.Start();
        m_context = m_framework.GetBundleContext();
        compendiumsetup::startCompendium(m_context);
        for (auto& bundle : m_context.InstallBundles(VELA_MODULE_PATH))
        {
            bundle.Start();
        }
        const auto adminRef = m_context.GetServiceReference<ConfigurationAdmin>();
        ASSERT_TRUE(adminRef);
        m_admin = m_context.GetService(adminRef);
        ASSERT_TRUE(m_admin);
    }

    void TearDown() override
    {
        m_admin.reset();
        m_framework.Stop();
        const auto event = m_framework.WaitForStop(std::chrono::milliseconds(30000));
        EXPECT_NE(event.GetType(), cppmicroservices::FrameworkEvent::FRAMEWORK_WAIT_TIMEDOUT);
        Scenario::reset();
    }

    std::vector<cppmicroservices::ServiceReference<rcf::ApplicationService>>
    services(const std::string& filter = {})
    {
        return m_context.GetServiceReferences<rcf::ApplicationService>(filter);
    }

    std::shared_ptr<Configuration> configure(const AnyMap& values)
    {
        auto configuration = m_admin->GetConfiguration(kPid);
        configuration->Update(values).get();
        return configuration;
    }

    std::shared_ptr<rcf::ApplicationService> obtain()
    {
        const auto refs = services("(mode=vela)");
        if (refs.size() != 1)
        {
            ADD_FAILURE() << refs.size() << " services with (mode=vela)";
            return nullptr;
        }
        return m_context.GetService(refs.front());
    }

    // The component object itself, as the interface map shares it (a typed GetService result
    // is a wrapper of its own, so a weak pointer to that says nothing about the component).
    std::weak_ptr<void> componentObject()
    {
        const auto refs = m_context.GetServiceReferences("rcf::ApplicationService", "(mode=vela)");
        if (refs.size() != 1)
        {
            ADD_FAILURE() << refs.size() << " services with (mode=vela)";
            return {};
        }
        const auto map = m_context.GetService(cppmicroservices::ServiceReferenceU(refs.front()));
        if (!map || map->empty())
        {
            ADD_FAILURE() << "no interface map";
            return {};
        }
        return map->begin()->second;
    }

    // run on a thread of its own, as the host calls it; a run that does not end in time is
    // freed by a shutdown request so that the test ends either way.
    int runBounded(rcf::ApplicationService& service, std::vector<std::string> args)
    {
        auto result = std::async(std::launch::async, [&service, args]() mutable
                                 { return service.run(std::move(args)); });
        if (result.wait_for(kWait) != std::future_status::ready)
        {
            ADD_FAILURE() << "run did not end in time";
            hoststub::deliverShutdown(hoststub::ShutdownRequest::Terminate);
        }
        return result.get();
    }

    cppmicroservices::Framework m_framework = cppmicroservices::FrameworkFactory().NewFramework();
    cppmicroservices::BundleContext m_context;
    std::shared_ptr<ConfigurationAdmin> m_admin;
};

TEST_F(DsLifecycle, NothingIsCreatedBeforeTheConfigurationIsUpdated)
{
    EXPECT_TRUE(services().empty());

    // A configuration that exists but was never updated does not satisfy the component.
    auto configuration = m_admin->GetConfiguration(kPid);
    EXPECT_TRUE(services().empty());
    EXPECT_TRUE(m_context.GetServiceReferences("rcf::ApplicationService").empty());
    EXPECT_EQ(Journal::count(HostCall::NexaCommonConstructor), 0u);

    configuration->Update(properties({{"k", "v1"}})).get();
    const auto refs = services("(mode=vela)");
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_EQ(cppmicroservices::any_cast<std::string>(refs.front().GetProperty("mode")), "vela");
    EXPECT_EQ(refs.front().GetProperty("component.name").ToStringNoExcept(),
              "nexa::rcf::vela::NexaVelaDaemon");
    EXPECT_EQ(refs.front().GetProperty("k").ToStringNoExcept(), "v1");
    // Registered, but not created before the first request for it: no Activate yet.
    EXPECT_EQ(Journal::count(HostCall::NexaCommonConstructor), 0u);

    ASSERT_TRUE(obtain());
    EXPECT_EQ(Journal::count(HostCall::NexaCommonConstructor), 1u);
}

TEST_F(DsLifecycle, TheInterfaceMapHasExactlyTheApplicationService)
{
    configure(properties({}));
    const auto refs = m_context.GetServiceReferences("rcf::ApplicationService", "(mode=vela)");
    ASSERT_EQ(refs.size(), 1u);

    const cppmicroservices::ServiceReferenceU& untyped = refs.front();
    const auto map = m_context.GetService(untyped);
    ASSERT_TRUE(map);
    ASSERT_EQ(map->size(), 1u);
    EXPECT_EQ(map->begin()->first, "rcf::ApplicationService");
    EXPECT_EQ(map->count("org.cppmicroservices.factory"), 0u);

    // The typed lookup is the same singleton object, activated once.
    const auto typed = obtain();
    ASSERT_TRUE(typed);
    EXPECT_EQ(std::static_pointer_cast<void>(typed).get(), map->begin()->second.get());
    EXPECT_EQ(obtain().get(), typed.get());
    EXPECT_EQ(Journal::count(HostCall::NexaCommonConstructor), 1u);
}

// The component is constructed with the Configuration Admin that Declarative Services looked
// up under the reference name "ConfigurationAdmin"; under any other name the lookup finds no
// service and the component passes an empty pointer on to the common library.
TEST_F(DsLifecycle, TheComponentIsGivenTheRegisteredConfigurationAdmin)
{
    configure(properties({}));
    const auto service = obtain();
    ASSERT_TRUE(service);
    Scenario::setResult(HostCall::PublishAgentRegistration, 0);
    EXPECT_EQ(runBounded(*service, {"servicehost", "--realm-id", kRealm}),
              toInt(ExitCode::RegistrationNotPublished));

    // Each call that takes the admin renders it as "admin", or "null" for an empty pointer.
    const auto entries = Journal::entries();
    for (const HostCall call :
         {HostCall::ConfigureRealmID, HostCall::ConfigureStorageRoots,
          HostCall::WaitForInProcessDiscoveryAndRegisterAgent, HostCall::WaitForConfigurations})
    {
        SCOPED_TRACE(hoststub::nameOf(call));
        const auto entry =
            std::find_if(entries.begin(), entries.end(),
                         [call](const hoststub::Entry& made) { return made.call == call; });
        ASSERT_NE(entry, entries.end());
        ASSERT_FALSE(entry->args.empty());
        EXPECT_EQ(entry->args.back(), "admin");
    }
}

TEST_F(DsLifecycle, AnUpdateReachesModifiedAndRunKeepsTheConstructionProperties)
{
    auto configuration = configure(properties({{"k", "v1"}}));
    const auto service = obtain();
    ASSERT_TRUE(service);

    configuration->Update(properties({{"k", "v2"}})).get();
    // Same instance, told of the change, not torn down and created anew.
    EXPECT_EQ(Journal::count(HostCall::NexaCommonDestructor), 0u);
    EXPECT_EQ(obtain().get(), service.get());
    EXPECT_EQ(Journal::count(HostCall::NexaCommonConstructor), 1u);
    const auto refs = services("(mode=vela)");
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_EQ(refs.front().GetProperty("k").ToStringNoExcept(), "v2");

    Scenario::requestShutdownAt(HostCall::WaitForServiceDependencies,
                                hoststub::ShutdownRequest::Stop);
    EXPECT_EQ(runBounded(*service, {"servicehost", "--realm-id", kRealm}), toInt(ExitCode::Ended));

    for (const HostCall call :
         {HostCall::WaitForServiceDependencies, HostCall::WaitForConfigurations,
          HostCall::GetSPFConfigurationBuilder})
    {
        SCOPED_TRACE(hoststub::nameOf(call));
        const std::string rendered = renderedProperties(call);
        EXPECT_THAT(rendered, HasSubstr("k=v1"));
        EXPECT_THAT(rendered, Not(HasSubstr("k=v2")));
        EXPECT_THAT(rendered, HasSubstr("mode=vela"));
        EXPECT_THAT(rendered, HasSubstr("component.name=nexa::rcf::vela::NexaVelaDaemon"));
    }
    // A run that reached its end released its NexaCommon itself.
    EXPECT_EQ(Journal::count(HostCall::NexaCommonDestructor), 1u);
}

TEST_F(DsLifecycle, RemovingTheConfigurationDeactivatesAndDeletesTheInstance)
{
    auto configuration = configure(properties({}));
    auto service = obtain();
    ASSERT_TRUE(service);
    const std::weak_ptr<void> component = componentObject();
    ASSERT_FALSE(component.expired());

    // A failure code leaves the NexaCommon in the component; only Deactivate can release it.
    Scenario::setResult(HostCall::ConfigureStorageRoots, 1);
    EXPECT_EQ(runBounded(*service, {"servicehost", "--realm-id", kRealm}),
              toInt(ExitCode::StorageRootUnavailable));
    EXPECT_EQ(Journal::count(HostCall::NexaCommonDestructor), 0u);

    // The host still holds the object, so what releases NexaCommon now is Deactivate.
    configuration->Remove().get();
    EXPECT_EQ(Journal::count(HostCall::NexaCommonDestructor), 1u);
    EXPECT_TRUE(services().empty());
    EXPECT_FALSE(component.expired());

    // Declarative Services kept nothing: the host's reference was the last one.
    service.reset();
    EXPECT_TRUE(component.expired());
}

TEST_F(DsLifecycle, AConfigurationMadeAgainGivesANewInstance)
{
    auto configuration = configure(properties({}));
    ASSERT_TRUE(obtain());
    const std::weak_ptr<void> first = componentObject();
    ASSERT_FALSE(first.expired());
    configuration->Remove().get();
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(services().empty());

    configure(properties({{"k", "again"}}));
    const auto second = obtain();
    ASSERT_TRUE(second);
    EXPECT_EQ(Journal::count(HostCall::NexaCommonConstructor), 2u);
    EXPECT_EQ(Journal::count(HostCall::NexaCommonDestructor), 1u);
    EXPECT_NE(componentObject().lock(), nullptr);
}

TEST_F(DsLifecycle, StoppingTheFrameworkDeactivatesAnActiveComponent)
{
    configure(properties({}));
    auto service = obtain();
    ASSERT_TRUE(service);
    Scenario::setResult(HostCall::WaitForServiceDependencies, 0);
    EXPECT_EQ(runBounded(*service, {"servicehost", "--realm-id", kRealm}),
              toInt(ExitCode::ServiceDependenciesMissing));
    service.reset();
    EXPECT_EQ(Journal::count(HostCall::NexaCommonDestructor), 0u);

    m_framework.Stop();
    m_framework.WaitForStop(std::chrono::milliseconds(30000));
    EXPECT_EQ(Journal::count(HostCall::NexaCommonDestructor), 1u);
}

TEST_F(DsLifecycle, AMissingRealmOptionLeavesRunBeforeTheCommonLibrary)
{
    configure(properties({}));
    const auto service = obtain();
    ASSERT_TRUE(service);
    Journal::clear();
    EXPECT_ANY_THROW(service->run({"servicehost", "--bundle", "x"}));
    EXPECT_TRUE(Journal::calls().empty()) << ::testing::PrintToString(Journal::calls());
}

} // namespace
