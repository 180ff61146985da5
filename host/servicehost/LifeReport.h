#pragma once

#include "hoststub/HostSide.h"

#include <mutex>
#include <optional>
#include <string>

namespace servicehost
{

// Tells a person what the bundle does with the host's libraries, from the events they report:
// the realm it joins, each connector setting, the connector's start and its two stop steps, the
// shutdown request, and "ready" once the agent registration is published. Events come on
// whatever thread the libraries use.
class LifeReport
{
public:
    void onEvent(const hoststub::RunEvent& event);

    // The realm, when the last run ended because another host holds it.
    std::optional<std::string> realmHeldByAnother() const;

private:
    mutable std::mutex m_mutex;
    std::optional<std::string> m_heldRealm;
};

} // namespace servicehost
