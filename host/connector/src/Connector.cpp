#include "Connector.h"

#include "FutureWorker.h"

#include "hoststub/StandIn.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace connectorstub
{

namespace standin = hoststub::standin;

bool Connector::isStarted() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_started;
}

bool Connector::start()
{
    standin::enter(hoststub::HostCall::Start);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_started = true;
    }
    standin::notify(hoststub::event::ConnectorStarted{});
    return standin::boolResult(hoststub::HostCall::Start);
}

bool Connector::setOption(const std::string& key, connector::OptionValue value)
{
    const auto call = hoststub::HostCall::SetOption;
    if (standin::recording())
    {
        // The kind too: a port sent as text, or a path as a one-element list, reads the same.
        standin::record(call, {key, hoststub::textOf(value), std::to_string(value.kind())});
    }
    standin::consult(call);
    if (standin::observed())
    {
        standin::notify(hoststub::event::ConnectorSetting{key, value});
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_settings.insert_or_assign(key, std::move(value));
    }
    return standin::boolResult(call);
}

connector::OptionValue Connector::getOption(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_settings.find(key);
    if (it == m_settings.end())
    {
        throw std::out_of_range("connector: no setting \"" + key + "\"");
    }
    return it->second;
}

connector::ConnectorFuture Connector::shutdownAsync()
{
    return operation(hoststub::HostCall::ShutdownAsync,
                     hoststub::event::ConnectorStopping::Step::Shutdown, nullptr);
}

connector::ConnectorFuture Connector::stopAsync()
{
    std::weak_ptr<Connector> self = weak_from_this();
    return operation(hoststub::HostCall::StopAsync, hoststub::event::ConnectorStopping::Step::Stop,
                     [self]
                     {
                         if (const auto connector = self.lock())
                         {
                             std::lock_guard<std::mutex> lock(connector->m_mutex);
                             connector->m_started = false;
                         }
                     });
}

void Connector::resetState()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_settings.clear();
    m_started = false;
}

connector::ConnectorFuture Connector::operation(hoststub::HostCall call,
                                                hoststub::event::ConnectorStopping::Step step,
                                                std::function<void()> onCompleted)
{
    standin::enter(call);
    standin::notify(hoststub::event::ConnectorStopping{step});
    const hoststub::FutureScript script = standin::futureOutcome(call);
    auto state = std::make_shared<connector::FutureState>();
    if (script.continuation)
    {
        // Attached before the future is handed out, so get sees it from the start.
        std::lock_guard<std::mutex> lock(state->mutex);
        state->continuation = [] {};
    }
    connector::ConnectorFuture future(state);
    FutureWorker::instance().settleAfter(std::move(state), script, std::move(onCompleted));
    return future;
}

} // namespace connectorstub
