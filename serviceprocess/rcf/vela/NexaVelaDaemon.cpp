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
#include <cstdlib>
#include <stdexcept>
#include <utility>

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

using common::NexaCommon;
using StorageRootResult = NexaCommon::StorageRootResult;
using CoreServicesResult = NexaCommon::CoreServicesResult;

const std::chrono::milliseconds servicePublisherTimeout{60000};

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

// The objects below are declared in the order they come into being, so every way out, a return
// or an exception, releases them in reverse: records, configuration, builder, certificate
// folder, connector reference, shutdown handle, realm name. Nothing is caught here.
int NexaVelaDaemon::run(std::vector<std::string> args)
{
    if (!m_common)
    {
        throw std::logic_error("NexaVelaDaemon::run: the component holds no NexaCommon; run needs "
                               "an activated component that has not run to its end yet");
    }

    // 1. The realm name.
    const std::string realmId = parseRealmId(args);

    // 2. Another host in the realm: nothing to do.
    if (!m_common->checkForConflictingNexa(realmId))
    {
        return toInt(ExitCode::ConflictingHost);
    }

    // 3. The realm's configuration.
    m_common->configureRealmID(realmId, m_configAdmin);

    // 4. The storage roots.
    const StorageRootResult storageRoots = m_common->configureStorageRoots(realmId, m_configAdmin);
    if (storageRoots == StorageRootResult::RootUnavailable)
    {
        return toInt(ExitCode::StorageRootUnavailable);
    }
    if (storageRoots == StorageRootResult::AccessDenied)
    {
        return toInt(ExitCode::StorageAccessDenied);
    }
    if (storageRoots == StorageRootResult::ConfigurationFailed)
    {
        return toInt(ExitCode::StorageConfigurationFailed);
    }

    // 5. In-process discovery, then the agent's registration.
    const CoreServicesResult coreServices =
        m_common->waitForInProcessDiscoveryAndRegisterAgent(m_configAdmin);
    if (coreServices == CoreServicesResult::DiscoveryFailed)
    {
        return toInt(ExitCode::DiscoveryFailed);
    }
    if (coreServices == CoreServicesResult::RegistrationFailed)
    {
        return toInt(ExitCode::AgentRegistrationFailed);
    }

    // 6. The shutdown handle; the library may keep its own reference.
    const std::shared_ptr<Shutdown> shutdown = std::make_shared<Shutdown>();
    m_common->exposeShutdownInterface(std::shared_ptr<nexa::Shutdown>(shutdown));

    // 7. The service dependencies.
    if (!m_common->waitForServiceDependencies(*m_properties))
    {
        return toInt(ExitCode::ServiceDependenciesMissing);
    }

    // 8. The configurations.
    if (!m_common->waitForConfigurations(*m_properties, m_configAdmin))
    {
        return toInt(ExitCode::ConfigurationsMissing);
    }

    // 9. Connector start-up: a secure port, the certificate and private-key locations unless the
    // environment names its own, then start.
    const std::shared_ptr<connector::ConnectorApi> connectorApi = connector::getConnector();
    if (!connectorApi)
    {
        throw std::runtime_error("NexaVelaDaemon::run: connector::getConnector returned no "
                                 "connector");
    }
    if (const std::uint16_t port = readSecurePort(); port != 0)
    {
        connectorApi->setOption("securePort", connector::OptionValue(port));
    }
    fl::filesystem::path certFolder = m_common->getFolderLocations().userStorageRoot();
    appendName(certFolder, u"VELA_Certs");
    if (std::getenv("TX_CERTFILE") == nullptr)
    {
        fl::filesystem::path certFile = certFolder;
        appendName(certFile, u"VELACert.pem");
        connectorApi->setOption("certificateLocation", connector::OptionValue(certFile.text()));
    }
    if (std::getenv("TX_PKEYFILE") == nullptr)
    {
        fl::filesystem::path pkeyFile = certFolder;
        appendName(pkeyFile, u"VELAPkey.p12");
        connectorApi->setOption("pkeyLocation", connector::OptionValue(pkeyFile.text()));
    }
    connectorApi->start();

    // 10. The service-publisher configuration's builder.
    agent::spf::frameworksetup::SPFConfigurationBuilder builder =
        m_common->getSPFConfigurationBuilder(*m_properties, std::string());

    // 11. The configuration.
    agent::spf::frameworksetup::SPFConfiguration configuration = builder.build();

    // 12. Its service-publisher records.
    const std::vector<agent::spf::frameworksetup::SPFServicePublisherConfiguration> records =
        configuration.getServicePublisherConfigurations();

    // 13. Each publisher's services, with the whole timeout of its own, in list order.
    for (const auto& record : records)
    {
        if (!configuration.waitForAllServices(servicePublisherTimeout, record.publisherName))
        {
            return toInt(ExitCode::PublisherServicesMissing);
        }
    }

    // 14. The configuration goes to the common library.
    m_common->setSPFConfiguration(std::move(configuration));

    // 15. The agent's registration is published.
    if (!m_common->publishAgentRegistration())
    {
        return toInt(ExitCode::RegistrationNotPublished);
    }

    // 16. Until one of the handle's requests, at once if one came earlier.
    shutdown->waitForRequest();

    // 17. The common library goes before the connector is stopped.
    m_common.reset();

    // 18. Stop, and shut down only once the stop has completed.
    connectorApi->stopAsync().get();
    connectorApi->shutdownAsync().get();

    // 19. The whole run is done.
    return toInt(ExitCode::Ended);
}

void NexaVelaDaemon::cleanup() {}

} // namespace nexa::rcf::vela
