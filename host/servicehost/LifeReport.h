#pragma once

#include "hoststub/Journal.h"

#include <mutex>
#include <string>

namespace servicehost
{

// Tells a person, from the stand-ins' journal, what the bundle does with the host's libraries:
// the realm it joins, each connector setting, the connector's start and its two stop steps, the
// shutdown request, and "ready" once the agent registration is published and run waits for a
// shutdown request. Entries come on whatever thread the libraries use.
class LifeReport
{
public:
    void onJournalEntry(const hoststub::Entry& entry);

    // Whether run's last end was the conflict check answering false: checked, nothing done after.
    bool endedAtConflictCheck() const;
    std::string realm() const;

private:
    mutable std::mutex m_mutex;
    std::string m_realm;
    bool m_conflictChecked = false;
    bool m_realmConfigured = false;
    bool m_registrationPublished = false;
    bool m_ready = false;
};

} // namespace servicehost
