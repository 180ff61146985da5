#pragma once

#include "connector/ConnectorFuture.h"
#include "connector/OptionValue.h"

#include <memory>
#include <string>

namespace connector
{

// The host process's connector. The slot order is part of the connector library's ABI.
class ConnectorApi
{
public:
    virtual ~ConnectorApi() = default;

    virtual bool isStarted() const = 0;
    virtual bool start() = 0;
    virtual bool setOption(const std::string& key, OptionValue value) = 0;
    virtual OptionValue getOption(const std::string& key) const = 0;
    virtual ConnectorFuture shutdownAsync() = 0;
    virtual ConnectorFuture stopAsync() = 0;
};

// The process's one connector, shared with the connector library.
std::shared_ptr<ConnectorApi> getConnector();

} // namespace connector
