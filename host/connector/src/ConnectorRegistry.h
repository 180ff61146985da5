#pragma once

#include "Connector.h"

#include <memory>
#include <mutex>

namespace connectorstub
{

// Owns the process's one connector, created on first use, and hands out references to it. Each
// reference is a shared_ptr of its own whose release is journaled
// (HostCall::ConnectorReferenceRelease);
// the connector itself stays with the registry.
class ConnectorRegistry
{
public:
    static ConnectorRegistry& instance();

    ConnectorRegistry() = default;
    ConnectorRegistry(const ConnectorRegistry&) = delete;
    ConnectorRegistry& operator=(const ConnectorRegistry&) = delete;

    std::shared_ptr<connector::ConnectorApi> reference();
    void resetConnector();

private:
    std::mutex m_mutex;
    std::shared_ptr<Connector> m_connector;
};

} // namespace connectorstub
