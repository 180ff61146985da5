#pragma once

#include "hoststub/CallHooks.h"
#include "hoststub/HostSide.h"
#include "hoststub/Journal.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace nexa
{
class Shutdown;
}

// Scripting of the host stand-ins (common library and connector library) through the hooks that
// they offer (hoststub/CallHooks.h); the scenario library installs its hooks on first use. Linked
// by tests and benchmarks, never by the installed host; the bundle never includes this header.
// Calls are named by HostCall (hoststub/HostCall.h).
namespace hoststub
{

class Scenario
{
public:
    // The scripted defaults, and a clear journal: every bool call answers true, every
    // enumeration call 0, no service-publisher records, user storage root u"/var/lib/vela"
    // with flag true, futures that complete at once, NexaCommon gives up its copy of the
    // shutdown handle when it is destroyed. The conflict check is never scripted: it is the real
    // host's, a Unix socket bound to the abstract name "@vela/realm/<uid>/<realm>" (so tests
    // use realm names of their own process), and it rejects realm names that are not plain.
    static void reset();

    // The result of each later call of `call`: for bool calls 0 is false and anything else
    // true; for the enumeration calls the value itself. Throws std::invalid_argument for a call
    // that takes no scripted answer (among them the conflict check, which is always the real one).
    static void setResult(HostCall call, int value);
    // The `occurrence`th later call of `call` (1 = the next one) throws `error`.
    static void throwAt(HostCall call, std::exception_ptr error, int occurrence = 1);
    // The next call of `call` blocks, before doing anything, until release(call).
    static void blockAt(HostCall call);
    static bool waitUntilBlocked(HostCall call, std::chrono::milliseconds timeout);
    static void release(HostCall call);
    // When `call` is next made, the library first delivers `kind` through the shutdown handle
    // it holds, on a thread of its own (joined before the call goes on).
    static void requestShutdownAt(HostCall call, ShutdownRequest kind);
    // Each later call of `call` runs `action` on the calling thread, after it is journaled and
    // before it does anything else (a destructor: before it releases anything).
    static void onCall(HostCall call, std::function<void()> action);

    // The records that getServicePublisherConfigurations hands out, by publisher name, and the
    // answer of waitForAllServices for one of them (true unless set).
    static void setRecords(std::vector<std::string> publisherNames);
    static void setWaitForAllServices(const std::string& publisherName, bool result);
    static void setUserStorageRoot(std::u16string text, bool flag);
    // Whether the library keeps its copy of the shutdown handle after NexaCommon is destroyed.
    static void setKeepShutdownHandle(bool keep);

    // The handle the library holds, if any (deliverShutdown in hoststub/HostSide.h reaches it).
    static std::weak_ptr<nexa::Shutdown> publishedHandle();

    // Connector: the script of the futures that StopAsync / ShutdownAsync hand out, and whether
    // getConnector hands out an empty pointer. throwAt works for the connector's calls too.
    static void setFuture(HostCall call, FutureScript script);
    static void setEmptyConnector(bool empty);

    // The publisher names of the configuration that setSPFConfiguration last took over (empty
    // when none); it stays readable after the NexaCommon that took it over is gone.
    static std::vector<std::string> takenOverPublishers();
};

} // namespace hoststub
