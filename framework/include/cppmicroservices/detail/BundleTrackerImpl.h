#ifndef CPPMICROSERVICES_DETAIL_BUNDLETRACKERIMPL_H
#define CPPMICROSERVICES_DETAIL_BUNDLETRACKERIMPL_H

#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/BundleEvent.h"
#include "cppmicroservices/BundleTrackerCustomizer.h"
// Unused here; the library's BundleTracker.h brings it, and code written for it may count on that.
#include "cppmicroservices/Constants.h"
#include "cppmicroservices/detail/TrackedItems.h"
#include "cppmicroservices/detail/TrackerOpening.h"

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace cppmicroservices
{
namespace detail
{

using BundleStateMask = std::underlying_type_t<Bundle::State>;

/// The bundles one opening of a BundleTracker tracks, fed by its bundle listener: a bundle is
/// tracked while its state is in the mask.
template <class T>
class TrackedBundles final : public TrackedItems<Bundle, T, BundleEvent>
{
    using Base = TrackedItems<Bundle, T, BundleEvent>;

public:
    TrackedBundles(BundleTrackerCustomizer<T>* c, BundleStateMask m) : customizer(c), mask(m) {}

    void Receive(BundleEvent const& event)
    {
        typename Base::Callback callback(*this);
        if (!callback)
        {
            return;
        }
        Bundle bundle = event.GetBundle();
        if (!bundle)
        {
            return;
        }
        auto const state = bundle.GetState();
        // UNRESOLVED comes between STOPPED and UNINSTALLED and says nothing of its own.
        if (!state || event.GetType() == BundleEvent::BUNDLE_UNRESOLVED)
        {
            return;
        }
        if (state & mask)
        {
            this->Track(bundle, event);
        }
        else
        {
            this->Untrack(bundle, event);
        }
    }

private:
    std::optional<T> CustomizerAdding(Bundle const& bundle, BundleEvent const& event) override
    {
        return customizer->AddingBundle(bundle, event);
    }

    void CustomizerModified(Bundle const& bundle, BundleEvent const& event,
                            T const& object) override
    {
        customizer->ModifiedBundle(bundle, event, object);
    }

    void CustomizerRemoved(Bundle const& bundle, BundleEvent const& event, T const& object) override
    {
        customizer->RemovedBundle(bundle, event, object);
    }

    BundleTrackerCustomizer<T>* const customizer;
    BundleStateMask const mask;
};

/// A BundleTracker's context, mask, customizer and openings.
template <class T>
class BundleTrackerData
{
public:
    using Tracked = TrackedBundles<T>;

    BundleTrackerData(BundleContext c, BundleStateMask m,
                      std::shared_ptr<BundleTrackerCustomizer<T>> given,
                      BundleTrackerCustomizer<T>* self)
        : context(std::move(c)), mask(m), customizerKept(std::move(given)),
          customizer(customizerKept ? customizerKept.get() : self)
    {
    }

    void Open()
    {
        opening.Open(
            context, [this] { return std::make_shared<Tracked>(customizer, mask); },
            [this](BundleListener const& listener) { return context.AddBundleListener(listener); },
            [this] { return Initial(); });
    }

    /// The bundles whose state is in the mask now.
    std::vector<Bundle> Initial() const
    {
        std::vector<Bundle> result;
        for (auto& bundle : context.GetBundles())
        {
            if (bundle.GetState() & mask)
            {
                result.push_back(std::move(bundle));
            }
        }
        return result;
    }

    BundleContext context;
    BundleStateMask const mask;
    std::shared_ptr<BundleTrackerCustomizer<T>> const customizerKept;
    BundleTrackerCustomizer<T>* const customizer;
    TrackerOpening<Tracked> opening;
};

} // namespace detail
} // namespace cppmicroservices

#endif // CPPMICROSERVICES_DETAIL_BUNDLETRACKERIMPL_H
