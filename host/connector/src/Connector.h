#pragma once

#include "connector/ConnectorApi.h"
#include "hoststub/HostCall.h"
#include "hoststub/HostSide.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace connectorstub
{

// The process's connector: keeps the settings it is given, a started flag, and completes its
// asynchronous operations on the connector's own thread as the scenario scripts them.
class Connector final : public connector::ConnectorApi,
                        public std::enable_shared_from_this<Connector>
{
public:
    bool isStarted() const override;
    bool start() override;
    bool setOption(const std::string& key, connector::OptionValue value) override;
    // Throws std::out_of_range naming the key when it was never set.
    connector::OptionValue getOption(const std::string& key) const override;
    connector::ConnectorFuture shutdownAsync() override;
    connector::ConnectorFuture stopAsync() override;

    // Back to a fresh connector's settings and flag (ConnectorProbe::forgetSettings).
    void resetState();

private:
    connector::ConnectorFuture operation(hoststub::HostCall call,
                                         hoststub::event::ConnectorStopping::Step step,
                                         std::function<void()> onCompleted);

    mutable std::mutex m_mutex;
    std::map<std::string, connector::OptionValue> m_settings;
    bool m_started = false;
};

} // namespace connectorstub
