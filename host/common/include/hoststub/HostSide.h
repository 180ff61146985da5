#pragma once

#include "connector/OptionValue.h"

#include <functional>
#include <string>
#include <variant>

// What the host's libraries offer the service host itself: deliver a shutdown request through
// the handle that the component published, and tell what happens in a run as it happens. The
// bundle never includes this header.
namespace hoststub
{

enum class ShutdownRequest
{
    Shutdown,
    Stop,
    Terminate,
};

// "shutdown", "stop" or "terminate".
const char* nameOf(ShutdownRequest kind);

// A connector setting's value as a person reads it: the number (kind 1), the text in UTF-8 (kind
// 2), the texts joined by "," (kind 3) or "plain" (kind 0).
std::string textOf(const connector::OptionValue& value);

// Delivers `kind` through the handle that the common library holds, on a thread of the library
// (joined before this returns; on the caller's thread when no thread can be had, since a request
// left undelivered would leave run waiting for ever). False when the library holds no handle. An
// exception from the handle reaches the caller.
bool deliverShutdown(ShutdownRequest kind);

// The events of a run, in the order the libraries see them.
namespace event
{

// The conflict check found the realm held by another host of this user: run ends with 0.
struct RealmHeld
{
    std::string realm;
};

// The realm's configuration was asked for: the host joins the realm.
struct RealmJoined
{
    std::string realm;
};

// A handle was published: from now on deliverShutdown reaches it.
struct ShutdownInterfaceExposed
{
};

struct ConnectorSetting
{
    std::string key;
    connector::OptionValue value;
};

struct ConnectorStarted
{
};

// The agent registration was published: the last step before run waits for a shutdown request.
struct Ready
{
};

// Told as the request is handed to the handle, before run can go on.
struct RequestDelivered
{
    ShutdownRequest kind;
};

// run's NexaCommon went.
struct CommonReleased
{
};

// The connector's two stop steps, as each is asked for.
struct ConnectorStopping
{
    enum class Step
    {
        Stop,     // stopAsync
        Shutdown, // shutdownAsync
    };
    Step step;
};

} // namespace event

using RunEvent =
    std::variant<event::RealmHeld, event::RealmJoined, event::ShutdownInterfaceExposed,
                 event::ConnectorSetting, event::ConnectorStarted, event::Ready,
                 event::RequestDelivered, event::CommonReleased, event::ConnectorStopping>;

// From now on every event goes to `observer`, on the thread that caused it and outside the
// libraries' locks; an empty observer stops the reports. The observer must not throw.
void observeRun(std::function<void(const RunEvent&)> observer);

} // namespace hoststub
