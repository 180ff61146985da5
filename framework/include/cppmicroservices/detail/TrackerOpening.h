#ifndef CPPMICROSERVICES_DETAIL_TRACKEROPENING_H
#define CPPMICROSERVICES_DETAIL_TRACKEROPENING_H

#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/ListenerToken.h"

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

namespace cppmicroservices
{
namespace detail
{

/// What the framework holds of a tracker's listener. When the framework lets go of the last
/// copy (the tracker closed, or the context ended), the tracked items learn of it.
template <class Tracked>
class ListenerLink
{
public:
    explicit ListenerLink(std::shared_ptr<Tracked> t) : tracked(std::move(t)) {}
    ListenerLink(ListenerLink const&) = delete;
    ListenerLink& operator=(ListenerLink const&) = delete;
    ~ListenerLink() { tracked->ListenerDropped(); }

    std::shared_ptr<Tracked> const tracked;
};

/// The Open and Close of a ServiceTracker or BundleTracker: the current tracked items (kept after
/// Close, until the next Open) and the listener that feeds them.
template <class Tracked>
class TrackerOpening
{
public:
    /// Does nothing while open. Else makes fresh tracked items with `make()`, registers
    /// `listen(callback)` for them, and adds the items `initial()` lists, after the lock.
    template <class Make, class Listen, class Initial>
    void Open(BundleContext& context, Make const& make, Listen const& listen,
              Initial const& initial)
    {
        std::shared_ptr<Tracked> fresh;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (tracked && !tracked->IsClosed())
            {
                return;
            }
            fresh = make();
            context.RemoveListener(std::move(token));
            try
            {
                token = listen([link = std::make_shared<ListenerLink<Tracked>>(fresh)](
                                   auto const& event) { link->tracked->Receive(event); });
                fresh->SetInitial(initial());
            }
            catch (std::invalid_argument const& e)
            {
                RemoveListenerQuietly(context);
                throw std::runtime_error(
                    std::string("unexpected std::invalid_argument exception: ") + e.what());
            }
            catch (...)
            {
                RemoveListenerQuietly(context);
                throw;
            }
            tracked = fresh;
        }
        fresh->TrackInitial();
    }

    /// Stops the listener and, unless closed already, hands every tracked item to the
    /// customizer's removal, after the callbacks other threads are running have returned.
    template <class Event>
    void Close(BundleContext& context)
    {
        std::shared_ptr<Tracked> closing;
        ListenerToken old;
        {
            std::lock_guard<std::mutex> lock(mutex);
            old = std::move(token);
            if (tracked && tracked->Close())
            {
                closing = tracked;
            }
        }
        try
        {
            context.RemoveListener(std::move(old));
        }
        catch (std::runtime_error const&)
        {
            // The context ended: the framework dropped the listener itself.
        }
        if (!closing)
        {
            return;
        }
        closing->WaitForOtherCallbacks();
        for (auto const& item : closing->Items())
        {
            closing->Untrack(item, Event());
        }
    }

    /// The items of the last Open; null before the first.
    std::shared_ptr<Tracked> Current() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return tracked;
    }

private:
    void RemoveListenerQuietly(BundleContext& context)
    {
        try
        {
            context.RemoveListener(std::move(token));
        }
        catch (std::runtime_error const&)
        {
        }
    }

    mutable std::mutex mutex;
    ListenerToken token;
    std::shared_ptr<Tracked> tracked;
};

} // namespace detail
} // namespace cppmicroservices

#endif // CPPMICROSERVICES_DETAIL_TRACKEROPENING_H
