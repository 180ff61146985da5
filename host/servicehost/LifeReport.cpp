#include "LifeReport.h"

#include "Report.h"

namespace servicehost
{

namespace
{

std::string arg(const hoststub::Entry& entry, std::size_t index)
{
    return index < entry.args.size() ? entry.args[index] : std::string("?");
}

} // namespace

void LifeReport::onJournalEntry(const hoststub::Entry& entry)
{
    using hoststub::HostCall;
    const HostCall call = entry.call;
    if (call == HostCall::CheckForConflictingNexa)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_realm = arg(entry, 0);
        m_conflictChecked = true;
        m_realmConfigured = false;
        m_registrationPublished = false;
        m_ready = false;
    }
    else if (call == HostCall::ConfigureRealmID)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_realmConfigured = true;
        }
        report("joining realm \"" + arg(entry, 0) + "\"");
    }
    else if (call == HostCall::SetOption)
    {
        report("connector setting " + arg(entry, 0) + " = " + arg(entry, 1));
    }
    else if (call == HostCall::Start)
    {
        report("connector start");
    }
    else if (call == HostCall::StopAsync)
    {
        report("connector stop, step 1 of 2 (stopAsync)");
    }
    else if (call == HostCall::ShutdownAsync)
    {
        report("connector stop, step 2 of 2 (shutdownAsync)");
    }
    else if (call == HostCall::RequestDelivered)
    {
        report("shutdown request delivered: " + arg(entry, 0));
    }
    else if (call == HostCall::PublishAgentRegistration)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_registrationPublished = true;
    }
    else if (call == HostCall::LatchWait)
    {
        // run waits on its latch only after the registration was published with success, so
        // this, and not the publishing call itself (whose answer the journal does not show),
        // is the moment the host is ready.
        bool announce = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            announce = m_registrationPublished && !m_ready;
            m_ready = m_ready || announce;
        }
        if (announce)
        {
            report("ready: agent registration published, waiting for a shutdown request");
        }
    }
    else if (call == HostCall::NexaCommonDestructor)
    {
        report("common library instance released");
    }
}

bool LifeReport::endedAtConflictCheck() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_conflictChecked && !m_realmConfigured;
}

std::string LifeReport::realm() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_realm;
}

} // namespace servicehost
