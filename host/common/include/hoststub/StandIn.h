#pragma once

#include "hoststub/Scenario.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// What the stand-in libraries (common and connector) share among themselves: the steps that every
// scripted call takes, and the hook through which Scenario::reset reaches the connector. Tests and
// the service host script the stand-ins through Scenario.h; the bundle includes none of these.
namespace hoststub::standin
{

// Cheap checks (one atomic load each), so that hot paths such as the latch cost nothing while the
// journal is off and nothing is scripted.
bool journalEnabled() noexcept;
bool scriptArmed() noexcept;

// Journals the call, then consults the scenario: waits while the call is blocked, delivers a
// shutdown request scripted for it, throws an error scripted for it.
void enter(HostCall call, std::vector<std::string> args = {});
// Journals the call alone, consulting nothing.
void record(HostCall call, std::vector<std::string> args = {});
// The consulting steps alone, in the same order, for calls that journal on their own.
void consult(HostCall call);
// The single steps, for calls that must act between them.
void waitIfBlocked(HostCall call);
void deliverIfScripted(HostCall call);
void throwIfScripted(HostCall call);
// For destructors: journals and waits while blocked; never throws.
void leave(HostCall call, std::vector<std::string> args = {}) noexcept;

// The scripted result of `call`, if one was set.
std::optional<int> result(HostCall call);
bool boolResult(HostCall call);

// Whether the service host observes the run, and the report of one event to it.
bool observed() noexcept;
void notify(const RunEvent& event);

// The connector's script.
FutureScript futureScript(HostCall call);
bool emptyConnector();

// Runs `hook` at every Scenario::reset, outside the scenario's lock. The id is for removal.
int addResetHook(std::function<void()> hook);
void removeResetHook(int id) noexcept;

// While one lives on a thread, Journal::record does nothing on that thread: the libraries create
// and destroy their own objects under it, so that only objects a caller handles are journaled.
class QuietScope
{
public:
    QuietScope() noexcept;
    ~QuietScope();
    QuietScope(const QuietScope&) = delete;
    QuietScope& operator=(const QuietScope&) = delete;
};

} // namespace hoststub::standin
