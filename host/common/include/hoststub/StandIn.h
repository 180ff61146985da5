#pragma once

#include "hoststub/CallHooks.h"
#include "hoststub/HostCall.h"
#include "hoststub/HostSide.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the stand-in libraries (common and connector) share among themselves: the steps that every
// call takes through the installed hooks, and the reports to the service host. The bundle
// includes none of these.
namespace hoststub::standin
{

// Cheap checks (one atomic load each), so that hot paths such as the latch cost nothing while
// nothing is recorded or scripted.
bool recording() noexcept;
bool armed() noexcept;

// Records the call, then consults the hooks: waits while the call is held, delivers a shutdown
// request scripted for it, throws an error scripted for it.
void enter(HostCall call, std::vector<std::string> args = {});
// Records the call alone, consulting nothing.
void record(HostCall call, std::vector<std::string> args = {});
// The consulting steps alone, in the same order, for calls that record on their own.
void consult(HostCall call);
// The single steps, for calls that must act between them.
void pauseIfHeld(HostCall call);
void deliverIfAsked(HostCall call);
void throwIfAsked(HostCall call);
// For destructors: records and waits while held; never throws.
void leave(HostCall call, std::vector<std::string> args = {}) noexcept;
// For constructors of objects handed out: records; never throws (a journal that cannot grow
// loses the entry, the object still comes into being).
void arrive(HostCall call, std::vector<std::string> args = {}) noexcept;

// The answers, the hooks' where they give one, else the plain host's.
std::optional<int> result(HostCall call);
bool boolResult(HostCall call);
std::optional<bool> waitForAllServicesAnswer(const std::string& publisherName);
std::vector<std::string> publisherNames();
std::pair<std::u16string, bool> userStorageRoot();
bool keepsShutdownHandle() noexcept;
FutureScript futureOutcome(HostCall call);
bool emptyConnector();
void tookOver(std::vector<std::string> publisherNames);

// Whether the service host observes the run, and the report of one event to it.
bool observed() noexcept;
void notify(const RunEvent& event);

// While one lives on a thread, nothing is recorded on that thread: the libraries create and
// destroy their own objects under it, so that only objects a caller handles are journaled.
class QuietScope
{
public:
    QuietScope() noexcept;
    ~QuietScope();
    QuietScope(const QuietScope&) = delete;
    QuietScope& operator=(const QuietScope&) = delete;
};

} // namespace hoststub::standin
