#include "hoststub/HostSide.h"

#include "hoststub/StandIn.h"

#include "ShutdownSlot.h"

#include "Utf16.h"

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace hoststub
{

namespace
{

using Observer = std::function<void(const RunEvent&)>;

struct Observation
{
    std::mutex mutex;
    std::shared_ptr<const Observer> observer;
    std::atomic<bool> active{false};
};

// Never destroyed: a run may still report while the process exits.
Observation& observation()
{
    static Observation* const instance = new Observation;
    return *instance;
}

void request(nexa::Shutdown& handle, ShutdownRequest kind)
{
    switch (kind)
    {
    case ShutdownRequest::Shutdown:
        handle.shutdown({});
        return;
    case ShutdownRequest::Stop:
        handle.stop();
        return;
    case ShutdownRequest::Terminate:
        handle.terminate();
        return;
    }
}

} // namespace

const char* nameOf(ShutdownRequest kind)
{
    switch (kind)
    {
    case ShutdownRequest::Shutdown:
        return "shutdown";
    case ShutdownRequest::Stop:
        return "stop";
    case ShutdownRequest::Terminate:
        return "terminate";
    }
    return "unknown";
}

std::string textOf(const connector::OptionValue& value)
{
    switch (value.kind())
    {
    case connector::OptionValue::Port:
        return std::to_string(value.port());
    case connector::OptionValue::Text:
        return velasupport::toUtf8(value.text());
    case connector::OptionValue::TextList:
    {
        std::string text;
        for (const std::u16string& item : value.textList())
        {
            if (!text.empty())
            {
                text += ',';
            }
            text += velasupport::toUtf8(item);
        }
        return text;
    }
    case connector::OptionValue::Plain:
        break;
    }
    return "plain";
}

bool deliverShutdown(ShutdownRequest kind)
{
    const std::shared_ptr<nexa::Shutdown> handle = detail::publishedHandle().lock();
    if (!handle)
    {
        return false;
    }
    // The request comes on a thread of the library, as a real host delivers it; an exception
    // from the handle is handed to the caller after the join.
    std::exception_ptr error;
    const auto deliver = [&handle, &error, kind]
    {
        try
        {
            // Told before the handle is called: once the latch opens, run's teardown reports
            // on its own thread.
            standin::record(HostCall::RequestDelivered, {nameOf(kind)});
            standin::notify(event::RequestDelivered{kind});
            request(*handle, kind);
        }
        catch (...)
        {
            error = std::current_exception();
        }
    };
    std::thread delivery;
    try
    {
        delivery = std::thread(deliver);
    }
    catch (const std::system_error&)
    {
        // No thread to be had: a request delivered on the caller's thread still ends the run.
    }
    if (delivery.joinable())
    {
        delivery.join();
    }
    else
    {
        deliver();
    }
    if (error)
    {
        std::rethrow_exception(error);
    }
    return true;
}

void observeRun(std::function<void(const RunEvent&)> observer)
{
    auto shared = observer ? std::make_shared<const Observer>(std::move(observer)) : nullptr;
    Observation& o = observation();
    std::shared_ptr<const Observer> old;
    {
        std::lock_guard<std::mutex> lock(o.mutex);
        o.active.store(shared != nullptr, std::memory_order_release);
        old = std::exchange(o.observer, std::move(shared));
    }
    // The old observer goes outside the lock: its captures may report when destroyed.
}

namespace standin
{

bool observed() noexcept
{
    return observation().active.load(std::memory_order_acquire);
}

void notify(const RunEvent& event)
{
    if (!observed())
    {
        return;
    }
    std::shared_ptr<const Observer> observer;
    {
        Observation& o = observation();
        std::lock_guard<std::mutex> lock(o.mutex);
        observer = o.observer;
    }
    if (observer)
    {
        (*observer)(event);
    }
}

} // namespace standin

} // namespace hoststub
