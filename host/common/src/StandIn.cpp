#include "hoststub/StandIn.h"

#include "ShutdownSlot.h"

#include <atomic>

namespace hoststub
{

namespace
{

std::atomic<CallHooks*> g_hooks{nullptr};
thread_local int t_quiet = 0;

CallHooks* hooks() noexcept
{
    return g_hooks.load(std::memory_order_acquire);
}

} // namespace

void installCallHooks(CallHooks* installed) noexcept
{
    g_hooks.store(installed, std::memory_order_release);
}

std::weak_ptr<nexa::Shutdown> publishedShutdownHandle()
{
    return detail::publishedHandle();
}

void forgetPublishedShutdownHandle() noexcept
{
    detail::forgetHandle();
}

namespace standin
{

bool recording() noexcept
{
    CallHooks* const h = hooks();
    return h != nullptr && t_quiet == 0 && h->recording();
}

bool armed() noexcept
{
    CallHooks* const h = hooks();
    return h != nullptr && h->armed();
}

void enter(HostCall call, std::vector<std::string> args)
{
    record(call, std::move(args));
    consult(call);
}

void record(HostCall call, std::vector<std::string> args)
{
    if (recording())
    {
        hooks()->record(call, std::move(args));
    }
}

void consult(HostCall call)
{
    if (!armed())
    {
        return;
    }
    pauseIfHeld(call);
    deliverIfAsked(call);
    throwIfAsked(call);
}

void pauseIfHeld(HostCall call)
{
    if (armed())
    {
        hooks()->pause(call);
    }
}

void deliverIfAsked(HostCall call)
{
    if (!armed())
    {
        return;
    }
    if (const auto kind = hooks()->requestAt(call))
    {
        deliverShutdown(*kind);
    }
}

void throwIfAsked(HostCall call)
{
    if (armed())
    {
        hooks()->fault(call);
    }
}

void leave(HostCall call, std::vector<std::string> args) noexcept
{
    try
    {
        record(call, std::move(args));
        pauseIfHeld(call);
    }
    catch (...)
    {
        // A destructor reports nothing; a journal that cannot grow loses this entry.
    }
}

void arrive(HostCall call, std::vector<std::string> args) noexcept
{
    try
    {
        record(call, std::move(args));
    }
    catch (...)
    {
        // As for leave: the entry is lost, nothing else.
    }
}

std::optional<int> result(HostCall call)
{
    CallHooks* const h = hooks();
    return h != nullptr ? h->answer(call) : std::nullopt;
}

bool boolResult(HostCall call)
{
    return result(call).value_or(1) != 0;
}

std::optional<bool> waitForAllServicesAnswer(const std::string& publisherName)
{
    CallHooks* const h = hooks();
    return h != nullptr ? h->waitForAllServicesAnswer(publisherName) : std::nullopt;
}

std::vector<std::string> publisherNames()
{
    CallHooks* const h = hooks();
    return h != nullptr ? h->publisherNames() : std::vector<std::string>{};
}

std::pair<std::u16string, bool> userStorageRoot()
{
    CallHooks* const h = hooks();
    if (h != nullptr)
    {
        if (auto root = h->userStorageRoot())
        {
            return std::move(*root);
        }
    }
    return {u"/var/lib/vela", true};
}

bool keepsShutdownHandle() noexcept
{
    CallHooks* const h = hooks();
    try
    {
        return h != nullptr && h->keepsShutdownHandle();
    }
    catch (...)
    {
        return false;
    }
}

FutureScript futureOutcome(HostCall call)
{
    CallHooks* const h = hooks();
    return h != nullptr ? h->future(call) : FutureScript{};
}

bool emptyConnector()
{
    CallHooks* const h = hooks();
    return h != nullptr && h->emptyConnector();
}

void tookOver(std::vector<std::string> publisherNames)
{
    if (CallHooks* const h = hooks())
    {
        h->tookOver(std::move(publisherNames));
    }
}

QuietScope::QuietScope() noexcept
{
    ++t_quiet;
}

QuietScope::~QuietScope()
{
    --t_quiet;
}

} // namespace standin

} // namespace hoststub
