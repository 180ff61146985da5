#include "ConnectorRegistry.h"

#include "hoststub/ConnectorProbe.h"
#include "hoststub/StandIn.h"

#include <utility>

namespace connectorstub
{

namespace
{

// The deleter of a handed-out reference: it holds the real connector until the last copy of the
// reference goes, then journals the release.
struct ReleaseReference
{
    std::shared_ptr<Connector> connector;

    void operator()(connector::ConnectorApi*) noexcept
    {
        hoststub::standin::leave(hoststub::HostCall::ConnectorReferenceRelease);
        connector.reset();
    }
};

} // namespace

ConnectorRegistry& ConnectorRegistry::instance()
{
    static ConnectorRegistry registry;
    return registry;
}

std::shared_ptr<connector::ConnectorApi> ConnectorRegistry::reference()
{
    std::shared_ptr<Connector> real;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_connector)
        {
            m_connector = std::make_shared<Connector>();
        }
        real = m_connector;
    }
    connector::ConnectorApi* const api = real.get();
    std::shared_ptr<connector::ConnectorApi> handedOut(api, ReleaseReference{std::move(real)});
    hoststub::standin::arrive(hoststub::HostCall::ConnectorReference);
    return handedOut;
}

void ConnectorRegistry::resetConnector()
{
    std::shared_ptr<Connector> connector;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Copied so that the registry's lock is released before resetState takes the connector's.
        connector = m_connector;
    }
    if (connector)
    {
        connector->resetState();
    }
}

} // namespace connectorstub

namespace hoststub
{

void ConnectorProbe::forgetSettings()
{
    connectorstub::ConnectorRegistry::instance().resetConnector();
}

} // namespace hoststub

namespace connector
{

std::shared_ptr<ConnectorApi> getConnector()
{
    hoststub::standin::enter(hoststub::HostCall::GetConnector);
    if (hoststub::standin::emptyConnector())
    {
        return nullptr;
    }
    return connectorstub::ConnectorRegistry::instance().reference();
}

} // namespace connector
