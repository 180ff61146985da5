#include "SignalRelay.h"

#include "Report.h"

#include <csignal>
#include <cstring>
#include <string>
#include <system_error>

namespace servicehost
{

namespace
{

// A host started with SIGHUP ignored (nohup, a supervisor) asked not to end on hangup: a
// blocked signal stays pending even while ignored, so watching it would make it a stop request.
bool ignoredAtStart(int signal)
{
    struct sigaction action = {};
    return sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

sigset_t watchedSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    if (!ignoredAtStart(SIGHUP))
    {
        sigaddset(&set, SIGHUP);
    }
    sigaddset(&set, SIGUSR1);
    return set;
}

const char* signalName(int signal)
{
    switch (signal)
    {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    }
    return "a signal";
}

} // namespace

void SignalRelay::blockSignals()
{
    const sigset_t set = watchedSignals();
    if (const int error = pthread_sigmask(SIG_BLOCK, &set, nullptr); error != 0)
    {
        throw std::system_error(error, std::generic_category(),
                                "cannot block SIGINT, SIGTERM and SIGHUP");
    }
    std::signal(SIGPIPE, SIG_IGN);
}

SignalRelay::SignalRelay()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    try
    {
        m_thread = std::thread([this] { loop(); });
    }
    catch (const std::system_error& error)
    {
        throw std::system_error(error.code(), "cannot start the signal thread");
    }
    m_threadId = m_thread.native_handle();
}

SignalRelay::~SignalRelay()
{
    stop();
}

void SignalRelay::onEvent(const hoststub::RunEvent& event)
{
    if (!std::holds_alternative<hoststub::event::ShutdownInterfaceExposed>(event))
    {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Under the lock, so the thread cannot have been joined yet when it is signalled.
    if (m_held && !m_stopping)
    {
        pthread_kill(m_threadId, SIGUSR1);
    }
}

void SignalRelay::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_stopping)
        {
            m_stopping = true;
            pthread_kill(m_threadId, SIGUSR1);
        }
    }
    if (m_thread.joinable())
    {
        m_thread.join();
    }
}

void SignalRelay::loop()
{
    const sigset_t set = watchedSignals();
    for (;;)
    {
        int signal = 0;
        if (const int error = sigwait(&set, &signal); error != 0)
        {
            reportError(std::string("sigwait failed: ") + std::strerror(error) +
                        "; signals are no longer turned into shutdown requests");
            return;
        }
        if (signal == SIGUSR1)
        {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_stopping)
                {
                    return;
                }
            }
            guarded([this] { tryHeld(); });
            continue;
        }
        // A closed terminal (SIGHUP) ends the host as SIGTERM does: with a stop of the connector.
        const auto kind = signal == SIGINT ? hoststub::ShutdownRequest::Stop
                                           : hoststub::ShutdownRequest::Terminate;
        guarded(
            [this, signal, kind]
            {
                report(std::string(signalName(signal)) + " received: requesting " +
                       hoststub::nameOf(kind));
                holdAndTry(kind);
            });
    }
}

template <typename Step>
void SignalRelay::guarded(Step step)
{
    // An exception must not end the signal thread: that would end the process. The request it
    // was about is dropped; a later signal asks again.
    try
    {
        step();
        return;
    }
    catch (const std::exception& error)
    {
        reportError(std::string("delivering a shutdown request failed: ") + error.what());
    }
    catch (...)
    {
        reportError("delivering a shutdown request failed: unknown exception");
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_held.reset();
}

void SignalRelay::holdAndTry(hoststub::ShutdownRequest kind)
{
    bool heldBefore = false;
    {
        // Held first and tried after: a handle published after the try sees the held request
        // in onEvent, one published before it is found by the try.
        std::lock_guard<std::mutex> lock(m_mutex);
        heldBefore = m_held.has_value();
        m_held = kind;
    }
    tryHeld();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_held && !heldBefore)
    {
        report("no shutdown handle is published yet: the request is held until run publishes one");
    }
}

void SignalRelay::tryHeld()
{
    std::optional<hoststub::ShutdownRequest> kind;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        kind = m_held;
    }
    // Only this thread changes m_held, so it still holds `kind` after the delivery.
    if (kind && hoststub::deliverShutdown(*kind))
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held.reset();
    }
}

} // namespace servicehost
