#include "cppmicroservices/BundleEvent.h"

#include "cppmicroservices/Bundle.h"

#include <stdexcept>

namespace cppmicroservices
{

// The members are const, so an event's content is fixed once made. The Bundle copies keep the
// bundle's private object alive as long as the data exists.
class BundleEventData
{
public:
    BundleEventData(BundleEvent::Type t, Bundle const& b, Bundle const& o)
        : type(t), bundle(b), origin(o)
    {
    }

    BundleEvent::Type const type;
    Bundle const bundle;
    Bundle const origin;
};

namespace
{
// The bundle is checked before the origin.
std::shared_ptr<BundleEventData> MakeData(BundleEvent::Type type, Bundle const& bundle,
                                          Bundle const& origin)
{
    if (!bundle)
    {
        throw std::invalid_argument("invalid bundle");
    }
    if (!origin)
    {
        throw std::invalid_argument("invalid origin");
    }
    return std::make_shared<BundleEventData>(type, bundle, origin);
}
} // namespace

BundleEvent::BundleEvent() = default;

// The bundle is its own origin here; an invalid one is reported as "invalid bundle", since that
// test comes first.
BundleEvent::BundleEvent(Type type, Bundle const& bundle) : d(MakeData(type, bundle, bundle)) {}

BundleEvent::BundleEvent(Type type, Bundle const& bundle, Bundle const& origin)
    : d(MakeData(type, bundle, origin))
{
}

BundleEvent::operator bool() const
{
    return static_cast<bool>(d);
}

Bundle BundleEvent::GetBundle() const
{
    return d ? d->bundle : Bundle();
}

BundleEvent::Type BundleEvent::GetType() const
{
    // An empty event also reports BUNDLE_UNINSTALLED, so test the event itself to tell the two
    // apart.
    return d ? d->type : BUNDLE_UNINSTALLED;
}

Bundle BundleEvent::GetOrigin() const
{
    return d ? d->origin : Bundle();
}

bool BundleEvent::operator==(BundleEvent const& evt) const
{
    // Two empty events are equal; an empty one never equals one with data. Otherwise the contents
    // are compared, so separately built events can be equal.
    if (!d || !evt.d)
    {
        return d == evt.d;
    }
    return d->type == evt.d->type && d->bundle == evt.d->bundle && d->origin == evt.d->origin;
}

std::ostream& operator<<(std::ostream& os, BundleEvent::Type eventType)
{
    switch (eventType)
    {
    case BundleEvent::BUNDLE_INSTALLED:
        return os << "INSTALLED";
    case BundleEvent::BUNDLE_STARTED:
        return os << "STARTED";
    case BundleEvent::BUNDLE_STOPPED:
        return os << "STOPPED";
    case BundleEvent::BUNDLE_UNINSTALLED:
        return os << "UNINSTALLED";
    case BundleEvent::BUNDLE_RESOLVED:
        return os << "RESOLVED";
    case BundleEvent::BUNDLE_UNRESOLVED:
        return os << "UNRESOLVED";
    case BundleEvent::BUNDLE_STARTING:
        return os << "STARTING";
    case BundleEvent::BUNDLE_STOPPING:
        return os << "STOPPING";
    case BundleEvent::BUNDLE_LAZY_ACTIVATION:
        return os << "LAZY_ACTIVATION";
    default:
        // BUNDLE_UPDATED included: CppMicroServices 3.8 prints no name for it.
        return os << "Unknown bundle event type (" << static_cast<int>(eventType) << ")";
    }
}

std::ostream& operator<<(std::ostream& os, BundleEvent const& event)
{
    if (!event)
    {
        return os << "NONE";
    }
    // Id, name and location are read from the bundle when printing. The origin is not printed.
    Bundle const b = event.GetBundle();
    return os << event.GetType() << " #" << b.GetBundleId() << " (" << b.GetSymbolicName() << " at "
              << b.GetLocation() << ")";
}

} // namespace cppmicroservices
