#ifndef CPPMICROSERVICES_DETAIL_TRACKEDITEMS_H
#define CPPMICROSERVICES_DETAIL_TRACKEDITEMS_H

#include "cppmicroservices/FrameworkExport.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace cppmicroservices
{
namespace detail
{

/// A mark of the calling thread, unique among the live threads and the same in every module that
/// asks: it tells a tracker's Close which callbacks run on its own thread.
US_Framework_EXPORT std::uint64_t CurrentThreadMark() noexcept;

/// The bookkeeping of one opening of a ServiceTracker or a BundleTracker, shared with the
/// listener the tracker registers: the items tracked and their customized objects, the items
/// whose customizer call to add them is running, the items found at Open that are still to be
/// added, and how often the tracked set changed.
///
/// Customizers are called without the lock held. Close waits for the callbacks running on other
/// threads, so that no customizer call outlives it; a callback that closes its own tracker does
/// not wait for itself.
template <class Item, class Object, class Event>
class TrackedItems
{
public:
    using Map = std::unordered_map<Item, Object>;

    /// How a wait for a tracked item ended.
    enum class WaitOutcome
    {
        Tracked,
        Closed,
        ListenerGone,
        TimedOut
    };

    TrackedItems() = default;
    TrackedItems(TrackedItems const&) = delete;
    TrackedItems& operator=(TrackedItems const&) = delete;
    virtual ~TrackedItems() = default;

    /// The items found at open, to be added by TrackInitial in this order.
    void SetInitial(std::vector<Item> items)
    {
        std::lock_guard<std::mutex> lock(mutex);
        initial = std::move(items);
        std::reverse(initial.begin(), initial.end());
    }

    /// Adds the initial items one at a time; an event that adds or takes away one of them first
    /// takes it off the list. A customizer that throws stops it, and the exception propagates.
    void TrackInitial()
    {
        for (;;)
        {
            std::optional<Item> item;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (closed || initial.empty())
                {
                    return;
                }
                item.emplace(std::move(initial.back()));
                initial.pop_back();
                adding.push_back(*item);
            }
            TrackAdding(*item, Event());
        }
    }

    /// The item matches (again): adds it, or tells the customizer that it was modified.
    void Track(Item const& item, Event const& related)
    {
        std::optional<Object> object;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (closed)
            {
                return;
            }
            auto it = tracked.find(item);
            if (it != tracked.end())
            {
                object = it->second;
                NoteChange();
            }
            else
            {
                if (std::find(adding.begin(), adding.end(), item) != adding.end())
                {
                    return;
                }
                adding.push_back(item);
                EraseOne(initial, item);
            }
        }
        if (object)
        {
            CustomizerModified(item, related, *object);
        }
        else
        {
            TrackAdding(item, related);
        }
    }

    /// The item no longer matches: forgets it, telling the customizer when it was tracked. An
    /// item whose adding is still running is removed once its AddingService returns.
    void Untrack(Item const& item, Event const& related)
    {
        std::optional<Object> object;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (EraseOne(initial, item) || EraseOne(adding, item))
            {
                return;
            }
            auto it = tracked.find(item);
            if (it == tracked.end())
            {
                return;
            }
            object.emplace(std::move(it->second));
            tracked.erase(it);
            NoteChange();
        }
        CustomizerRemoved(item, related, *object);
    }

    /// Ends tracking and wakes every waiter; false when it had ended already.
    bool Close()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (closed)
        {
            return false;
        }
        closed = true;
        NoteChange();
        changed.notify_all();
        return true;
    }

    /// After Close: returns once no other thread runs a callback of this tracker.
    void WaitForOtherCallbacks()
    {
        std::uint64_t const self = CurrentThreadMark();
        std::unique_lock<std::mutex> lock(mutex);
        ++closers;
        changed.wait(lock,
                     [&]
                     {
                         return std::all_of(callers.begin(), callers.end(),
                                            [self](std::uint64_t c) { return c == self; });
                     });
        --closers;
    }

    /// The framework dropped the tracker's listener: nothing more will be learnt.
    void ListenerDropped()
    {
        std::lock_guard<std::mutex> lock(mutex);
        listenerGone = true;
        changed.notify_all();
    }

    /// Waits until an item is tracked or tracking ends; a deadline bounds the wait, and without
    /// one the framework dropping the listener ends it too.
    template <class Clock, class Duration>
    WaitOutcome WaitUntilTracked(std::optional<std::chrono::time_point<Clock, Duration>> deadline)
    {
        std::unique_lock<std::mutex> lock(mutex);
        auto done = [&] { return !tracked.empty() || closed || (!deadline && listenerGone); };
        if (deadline)
        {
            changed.wait_until(lock, *deadline, done);
        }
        else
        {
            changed.wait(lock, done);
        }
        if (!tracked.empty())
        {
            return WaitOutcome::Tracked;
        }
        if (closed)
        {
            return WaitOutcome::Closed;
        }
        return deadline ? WaitOutcome::TimedOut : WaitOutcome::ListenerGone;
    }

    bool IsClosed() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return closed;
    }

    std::size_t Size() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return tracked.size();
    }

    /// -1 once closed.
    int TrackingCount() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return closed ? -1 : trackingCount;
    }

    std::vector<Item> Items() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Item> items;
        items.reserve(tracked.size());
        for (auto const& entry : tracked)
        {
            items.push_back(entry.first);
        }
        return items;
    }

    std::optional<Object> Find(Item const& item) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = tracked.find(item);
        if (it == tracked.end())
        {
            return std::nullopt;
        }
        return it->second;
    }

    /// Adds the tracked entries to `map`, keeping the entries it has.
    template <class TargetMap>
    void CopyTo(TargetMap& map) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        map.insert(tracked.begin(), tracked.end());
    }

protected:
    /// Held for the whole of one listener callback; false, and nothing to do, once closed.
    class Callback
    {
    public:
        explicit Callback(TrackedItems& t) : owner(t), self(CurrentThreadMark())
        {
            std::lock_guard<std::mutex> lock(owner.mutex);
            entered = !owner.closed;
            if (entered)
            {
                owner.callers.push_back(self);
            }
        }
        Callback(Callback const&) = delete;
        Callback& operator=(Callback const&) = delete;
        ~Callback()
        {
            if (!entered)
            {
                return;
            }
            std::lock_guard<std::mutex> lock(owner.mutex);
            EraseOne(owner.callers, self);
            if (owner.closers > 0)
            {
                owner.changed.notify_all();
            }
        }
        explicit operator bool() const { return entered; }

    private:
        TrackedItems& owner;
        std::uint64_t const self;
        bool entered = false;
    };

    /// Runs `f` on the tracked map under the lock: `f` must not call out of the framework.
    template <class F>
    auto WithTracked(F const& f) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return f(tracked);
    }

    virtual std::optional<Object> CustomizerAdding(Item const& item, Event const& related) = 0;
    virtual void CustomizerModified(Item const& item, Event const& related,
                                    Object const& object) = 0;
    virtual void CustomizerRemoved(Item const& item, Event const& related,
                                   Object const& object) = 0;
    /// Called under the lock on every change of the tracked set, and at close.
    virtual void Changed() {}

private:
    template <class Items, class Value>
    static bool EraseOne(Items& items, Value const& value)
    {
        auto it = std::find(items.begin(), items.end(), value);
        if (it == items.end())
        {
            return false;
        }
        items.erase(it);
        return true;
    }

    void NoteChange()
    {
        ++trackingCount;
        Changed();
    }

    /// The customizer's AddingService, then the outcome: tracked, or, when the item left (or
    /// the tracker closed) meanwhile, handed back to RemovedService at once.
    void TrackAdding(Item const& item, Event const& related)
    {
        std::optional<Object> object;
        try
        {
            object = CustomizerAdding(item, related);
        }
        catch (...)
        {
            std::lock_guard<std::mutex> lock(mutex);
            EraseOne(adding, item);
            throw;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (EraseOne(adding, item) && !closed)
            {
                if (object)
                {
                    tracked.emplace(item, std::move(*object));
                    NoteChange();
                    changed.notify_all();
                }
                return;
            }
        }
        if (object)
        {
            CustomizerRemoved(item, related, *object);
        }
    }

    mutable std::mutex mutex;
    std::condition_variable changed;
    Map tracked;
    std::vector<Item> adding;
    /// Reversed, so that the next one is at the back.
    std::vector<Item> initial;
    std::vector<std::uint64_t> callers;
    int closers = 0;
    int trackingCount = 0;
    bool closed = false;
    bool listenerGone = false;
};

} // namespace detail
} // namespace cppmicroservices

#endif // CPPMICROSERVICES_DETAIL_TRACKEDITEMS_H
