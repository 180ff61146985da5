#ifndef CPPMICROSERVICES_BUNDLETRACKER_H
#define CPPMICROSERVICES_BUNDLETRACKER_H

#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/BundleEvent.h"
#include "cppmicroservices/BundleTrackerCustomizer.h"
#include "cppmicroservices/detail/BundleTrackerImpl.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace cppmicroservices
{

/// Follows the bundles of the framework whose state is in a mask (CreateStateMask), from Open
/// to Close, keeping for each the object its customizer made of it: the Bundle itself unless a
/// customizer (or a subclass overriding AddingBundle) says otherwise. Thread-safe; customizers
/// are called without the tracker's locks held, and Close returns once the calls running on
/// other threads are done.
template <class T = Bundle>
class BundleTracker : protected BundleTrackerCustomizer<T>
{
public:
    using TrackingMap = typename std::unordered_map<Bundle, T>;
    using BundleStateMaskType = std::underlying_type_t<Bundle::State>;

    /// The mask of the given states: CreateStateMask(Bundle::STATE_ACTIVE, Bundle::STATE_STARTING).
    template <typename S0, typename... S>
    static constexpr typename BundleTracker<T>::BundleStateMaskType CreateStateMask(S0 const& s0,
                                                                                    S const&... s)
    {
        static_assert((std::is_enum_v<S0> && ... && std::is_enum_v<S>),
                      "The function requires enumerations.");
        static_assert((std::is_same_v<Bundle::State, std::decay_t<S0>> && ... &&
                       std::is_same_v<Bundle::State, std::decay_t<S>>),
                      "All values must be Bundle States.");
        return (s0 | ... | s);
    }

    /// A null customizer means this tracker.
    BundleTracker(BundleContext const& context, const BundleStateMaskType stateMask,
                  const std::shared_ptr<BundleTrackerCustomizer<T>> customizer = nullptr) noexcept
        : d(std::make_unique<detail::BundleTrackerData<T>>(
              context, stateMask, customizer, static_cast<BundleTrackerCustomizer<T>*>(this)))
    {
    }

    /// Closes the tracker.
    ~BundleTracker() override { Close(); }

    /// Stops tracking: every tracked bundle goes to RemovedBundle.
    void Close() noexcept { d->opening.template Close<BundleEvent>(d->context); }

    std::vector<Bundle> GetBundles() const noexcept
    {
        auto tracked = d->opening.Current();
        return tracked ? tracked->Items() : std::vector<Bundle>();
    }

    /// The object tracked for `bundle`; nothing when it is not tracked.
    std::optional<T> GetObject(Bundle const& bundle) const noexcept
    {
        auto tracked = d->opening.Current();
        if (!tracked || !bundle)
        {
            return std::nullopt;
        }
        return tracked->Find(bundle);
    }

    TrackingMap GetTracked() const noexcept
    {
        TrackingMap map;
        if (auto tracked = d->opening.Current())
        {
            tracked->CopyTo(map);
        }
        return map;
    }

    /// Counts every addition, modification and removal since Open; -1 when not open.
    int GetTrackingCount() const noexcept
    {
        auto tracked = d->opening.Current();
        return tracked ? tracked->TrackingCount() : -1;
    }

    bool IsEmpty() const noexcept { return Size() == 0; }

    /// Starts tracking, adding the bundles in the tracked states; does nothing while open.
    /// Throws what the context throws when it is no longer valid, and what AddingBundle throws.
    void Open() { d->Open(); }

    /// Stops tracking one bundle (RemovedBundle is called); it comes back on its next event.
    void Remove(Bundle const& bundle) noexcept
    {
        if (auto tracked = d->opening.Current())
        {
            tracked->Untrack(bundle, BundleEvent());
        }
    }

    size_t Size() const noexcept
    {
        auto tracked = d->opening.Current();
        return tracked ? tracked->Size() : 0;
    }

    // `virtual` as the library writes it: the public-header check compares declarations as
    // written.
    // NOLINTBEGIN(modernize-use-override)

    /// The bundle itself as the tracked object (T must be Bundle).
    virtual std::optional<T> AddingBundle(Bundle const& bundle, BundleEvent const&) override
    {
        return BundleTrackerCustomizer<T>::ConvertToTrackedType(bundle);
    }

    virtual void ModifiedBundle(Bundle const&, BundleEvent const&, T const&) override {}

    virtual void RemovedBundle(Bundle const&, BundleEvent const&, T const&) override {}

    // NOLINTEND(modernize-use-override)

private:
    std::unique_ptr<detail::BundleTrackerData<T>> d;
};

} // namespace cppmicroservices

#endif // CPPMICROSERVICES_BUNDLETRACKER_H
