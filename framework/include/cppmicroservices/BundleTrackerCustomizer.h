#ifndef CPPMICROSERVICES_BUNDLETRACKERCUSTOMIZER_H
#define CPPMICROSERVICES_BUNDLETRACKERCUSTOMIZER_H

#include "cppmicroservices/Bundle.h"

#include <optional>
#include <stdexcept>
#include <type_traits>

namespace cppmicroservices
{

// The library's header uses BundleEvent without declaring it (it compiles only after a header
// that does); ours declares it, so that the header stands on its own.
class BundleEvent;

/// What a BundleTracker calls as bundles enter, change within and leave the states it tracks:
/// AddingBundle returns the object to track for a bundle (nothing: the bundle is not tracked),
/// ModifiedBundle and RemovedBundle get that object back. Called without the tracker's locks
/// held, on the thread that changes the bundle's state (or that opens or closes the tracker).
///
/// T is the tracked type (the Bundle by default); another T needs a customizer of its own.
template <class T = Bundle>
struct BundleTrackerCustomizer
{
    /// The bundle itself when T is Bundle; throws std::runtime_error for any other T.
    static T ConvertToTrackedType(Bundle const& b)
    {
        if constexpr (std::is_same_v<T, Bundle>)
        {
            return b;
        }
        else
        {
            throw std::runtime_error("A custom BundleTrackerCustomizer instance is "
                                     "required for custom tracked objects.");
        }
    }

    virtual ~BundleTrackerCustomizer() = default;

    virtual std::optional<T> AddingBundle(Bundle const& bundle, BundleEvent const& event) = 0;
    virtual void ModifiedBundle(Bundle const& bundle, BundleEvent const& event,
                                T const& object) = 0;
    virtual void RemovedBundle(Bundle const& bundle, BundleEvent const& event, T const& object) = 0;
};

} // namespace cppmicroservices

#endif // CPPMICROSERVICES_BUNDLETRACKERCUSTOMIZER_H
