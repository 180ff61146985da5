#include "NexaVelaDaemon.h"

#include "ConnectorSettings.h"
#include "RealmOption.h"

#include "agent/spf/frameworksetup/SPFConfiguration.h"
#include "agent/spf/frameworksetup/SPFConfigurationBuilder.h"
#include "agent/spf/frameworksetup/SPFServicePublisherConfiguration.h"
#include "agent/utils/CountDownLatch.h"
#include "connector/ConnectorApi.h"
#include "fl/filesystem/basic_path.h"
#include "nexa/Shutdown.h"
#include "nexa/rcf/common/NexaCommon.h"
#include "nexa/rcf/vela/ExitCode.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace nexa::rcf::vela
{

namespace
{

// The handle through which the host's common library ends a run: any of the three requests
// opens the latch that run waits on; later requests find it open and change nothing.
class Shutdown : public nexa::Shutdown
{
public:
    void shutdown(std::vector<std::string> /*args*/) override { m_latch.countDown(); }
    void stop() override { m_latch.countDown(); }
    void terminate() override { m_latch.countDown(); }
    ~Shutdown() override = default;

    // Returns once a request has come, at once if one came earlier. Only run waits: no code
    // outside this file can name the class, and the host's library holds a nexa::Shutdown.
    void waitForRequest() { m_latch.wait(); }

private:
    agent::utils::CountDownLatch m_latch{1};
};

using agent::spf::frameworksetup::SPFConfiguration;
using agent::spf::frameworksetup::SPFConfigurationBuilder;
using agent::spf::frameworksetup::SPFServicePublisherConfiguration;
using common::NexaCommon;
using ConfigAdminPtr = std::shared_ptr<cppmicroservices::service::cm::ConfigurationAdmin>;
using End = std::optional<ExitCode>;

const std::chrono::milliseconds servicePublisherTimeout{60000};
const std::u16string certFolderName = u"VELA_Certs";
const std::u16string certFileName = u"VELACert.pem";
const std::u16string pkeyFileName = u"VELAPkey.p12";

// Values beyond the ones listed go on, as 0 does.
End endOf(NexaCommon::StorageRootResult result)
{
    switch (result)
    {
    case NexaCommon::StorageRootResult::RootUnavailable:
        return ExitCode::StorageRootUnavailable;
    case NexaCommon::StorageRootResult::AccessDenied:
        return ExitCode::StorageAccessDenied;
    case NexaCommon::StorageRootResult::ConfigurationFailed:
        return ExitCode::StorageConfigurationFailed;
    case NexaCommon::StorageRootResult::Configured:
        break;
    }
    return std::nullopt;
}

End endOf(NexaCommon::CoreServicesResult result)
{
    switch (result)
    {
    case NexaCommon::CoreServicesResult::DiscoveryFailed:
        return ExitCode::DiscoveryFailed;
    case NexaCommon::CoreServicesResult::RegistrationFailed:
        return ExitCode::AgentRegistrationFailed;
    case NexaCommon::CoreServicesResult::Registered:
        break;
    }
    return std::nullopt;
}

End joinRealm(NexaCommon& common, const std::string& realmId, const ConfigAdminPtr& admin)
{
    if (!common.checkForConflictingNexa(realmId))
    {
        return ExitCode::ConflictingHost;
    }
    common.configureRealmID(realmId, admin);
    if (const End end = endOf(common.configureStorageRoots(realmId, admin)))
    {
        return end;
    }
    return endOf(common.waitForInProcessDiscoveryAndRegisterAgent(admin));
}

// The library may keep a reference of its own; the one it is handed goes with the call.
std::shared_ptr<Shutdown> publishShutdownHandle(NexaCommon& common)
{
    const std::shared_ptr<Shutdown> shutdown = std::make_shared<Shutdown>();
    common.exposeShutdownInterface(std::shared_ptr<nexa::Shutdown>(shutdown));
    return shutdown;
}

End awaitDependencies(NexaCommon& common, const cppmicroservices::AnyMap& properties,
                      const ConfigAdminPtr& admin)
{
    if (!common.waitForServiceDependencies(properties))
    {
        return ExitCode::ServiceDependenciesMissing;
    }
    if (!common.waitForConfigurations(properties, admin))
    {
        return ExitCode::ConfigurationsMissing;
    }
    return std::nullopt;
}

std::shared_ptr<connector::ConnectorApi> obtainConnector()
{
    std::shared_ptr<connector::ConnectorApi> connectorApi = connector::getConnector();
    if (!connectorApi)
    {
        throw std::runtime_error("NexaVelaDaemon::run: connector::getConnector returned no "
                                 "connector");
    }
    if (const std::uint16_t port = readSecurePort(); port != 0)
    {
        connectorApi->setOption("securePort", connector::OptionValue(port));
    }
    return connectorApi;
}

// The connector, started with its settings, and what its start-up keeps until run returns: the
// reference, then the certificate folder, released in reverse.
class StartedConnector
{
public:
    explicit StartedConnector(const NexaCommon& common)
        : m_connector(obtainConnector()),
          m_certFolder(common.getFolderLocations().userStorageRoot())
    {
        appendName(m_certFolder, certFolderName);
        // Each variable is looked up at its own step: one set meanwhile is seen.
        if (std::getenv("TX_CERTFILE") == nullptr)
        {
            giveLocation("certificateLocation", certFileName);
        }
        if (std::getenv("TX_PKEYFILE") == nullptr)
        {
            giveLocation("pkeyLocation", pkeyFileName);
        }
        m_connector->start();
    }

    // Stopped only once the stop has completed is it shut down.
    void stop() const
    {
        m_connector->stopAsync().get();
        m_connector->shutdownAsync().get();
    }

private:
    void giveLocation(const std::string& key, const std::u16string& fileName)
    {
        fl::filesystem::path file = m_certFolder;
        appendName(file, fileName);
        m_connector->setOption(key, connector::OptionValue(file.text()));
    }

    const std::shared_ptr<connector::ConnectorApi> m_connector;
    fl::filesystem::path m_certFolder;
};

// The service-publisher objects in the order they come into being, so that they go in reverse:
// records, configuration, builder.
struct ServicePublishers
{
    ServicePublishers(NexaCommon& common, const cppmicroservices::AnyMap& properties)
        : builder(common.getSPFConfigurationBuilder(properties, std::string())),
          configuration(builder.build()), records(configuration.getServicePublisherConfigurations())
    {
    }

    SPFConfigurationBuilder builder;
    SPFConfiguration configuration;
    const std::vector<SPFServicePublisherConfiguration> records;
};

// Each publisher gets the whole timeout of its own, in list order, up to the first that fails.
End awaitPublishers(ServicePublishers& publishers)
{
    for (const auto& record : publishers.records)
    {
        if (!publishers.configuration.waitForAllServices(servicePublisherTimeout,
                                                         record.publisherName))
        {
            return ExitCode::PublisherServicesMissing;
        }
    }
    return std::nullopt;
}

End publishRegistration(NexaCommon& common, SPFConfiguration&& configuration)
{
    common.setSPFConfiguration(std::move(configuration));
    if (!common.publishAgentRegistration())
    {
        return ExitCode::RegistrationNotPublished;
    }
    return std::nullopt;
}

} // namespace

NexaVelaDaemon::NexaVelaDaemon(const std::shared_ptr<cppmicroservices::AnyMap>& properties,
                               const std::shared_ptr<ConfigurationAdmin>& configAdmin)
    : m_properties(properties), m_configAdmin(configAdmin)
{
}

// Out of line, where NexaCommon is complete; the fields go in reverse order of declaration.
NexaVelaDaemon::~NexaVelaDaemon() = default;

void NexaVelaDaemon::Activate(const std::shared_ptr<ComponentContext>& context)
{
    // The new instance exists before a held one is destroyed.
    m_common = std::make_unique<NexaCommon>(context->GetBundleContext());
}

void NexaVelaDaemon::Deactivate(const std::shared_ptr<ComponentContext>& /*context*/)
{
    m_common.reset();
    m_configAdmin.reset();
}

// A configuration change reaches neither the properties nor a run in progress.
void NexaVelaDaemon::Modified(const std::shared_ptr<ComponentContext>& /*context*/,
                              const std::shared_ptr<cppmicroservices::AnyMap>& /*properties*/)
{
}

// The objects whose release order matters are declared in the order they come into being, so
// every way out, a return or an exception, releases them in reverse. Nothing is caught here.
int NexaVelaDaemon::run(std::vector<std::string> args)
{
    if (!m_common)
    {
        throw std::logic_error("NexaVelaDaemon::run: the component holds no NexaCommon; run needs "
                               "an activated component that has not run to its end yet");
    }
    NexaCommon& common = *m_common;

    const std::string realmId = parseRealmId(args);
    if (const End end = joinRealm(common, realmId, m_configAdmin))
    {
        return toInt(*end);
    }
    const std::shared_ptr<Shutdown> shutdown = publishShutdownHandle(common);
    if (const End end = awaitDependencies(common, *m_properties, m_configAdmin))
    {
        return toInt(*end);
    }
    const StartedConnector connector(common);
    ServicePublishers publishers(common, *m_properties);
    if (const End end = awaitPublishers(publishers))
    {
        return toInt(*end);
    }
    if (const End end = publishRegistration(common, std::move(publishers.configuration)))
    {
        return toInt(*end);
    }

    shutdown->waitForRequest();
    // The common library goes before the connector is stopped.
    m_common.reset();
    connector.stop();
    return toInt(ExitCode::Ended);
}

void NexaVelaDaemon::cleanup() {}

} // namespace nexa::rcf::vela
