#pragma once

#include "hoststub/HostCall.h"
#include "hoststub/HostSide.h"

#include "nexa/Shutdown.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The one place where a test library reaches into the stand-ins: hooks that see every call and,
// where a call asks, decide what it answers. The installed host installs none, and then every
// call answers as a host that has everything: bool calls true, enumerations 0, no
// service-publisher records, the user storage root "/var/lib/vela" (flag true), futures that
// complete at once, a handle given up with its NexaCommon. The bundle never includes this header.
namespace hoststub
{

// How a connector operation's future turns out.
struct FutureScript
{
    std::int32_t status = 1;            // final: 1 completed, 2 failed, 3 cancelled, other invalid
    std::exception_ptr error;           // stored before status 2 is set
    bool continuation = false;          // attach a continuation before handing the future out
    std::chrono::milliseconds delay{0}; // the connector's thread settles the state after this
};

class CallHooks
{
public:
    virtual ~CallHooks() = default;

    // One atomic load each, so that hot paths such as the latch pay nothing while nothing is
    // recorded or scripted.
    virtual bool recording() const noexcept = 0;
    virtual bool armed() const noexcept = 0;

    // The steps of every call, in this order: it is recorded with its arguments; it waits while
    // it is held; a shutdown request scripted for it is delivered; an error scripted for it is
    // thrown. Destructors take the first two only.
    virtual void record(HostCall call, std::vector<std::string> args) = 0;
    virtual void pause(HostCall call) = 0;
    virtual std::optional<ShutdownRequest> requestAt(HostCall call) = 0;
    virtual void fault(HostCall call) = 0;

    // Answers; nullopt keeps the plain host's.
    virtual std::optional<int> answer(HostCall call) = 0;
    virtual std::optional<bool> waitForAllServicesAnswer(const std::string& publisherName) = 0;
    virtual std::vector<std::string> publisherNames() = 0;
    virtual std::optional<std::pair<std::u16string, bool>> userStorageRoot() = 0;
    virtual bool keepsShutdownHandle() = 0;
    virtual FutureScript future(HostCall call) = 0;
    virtual bool emptyConnector() = 0;

    // The publishers of the configuration that setSPFConfiguration took over.
    virtual void tookOver(std::vector<std::string> publisherNames) = 0;
};

// Installs `hooks` for the whole process, or none (nullptr); the caller keeps them alive for as
// long as any stand-in may still be called.
void installCallHooks(CallHooks* hooks) noexcept;

// The handle the common library holds, for tests that reach it directly, and its removal
// whoever published it (a scenario's reset).
std::weak_ptr<nexa::Shutdown> publishedShutdownHandle();
void forgetPublishedShutdownHandle() noexcept;

} // namespace hoststub
