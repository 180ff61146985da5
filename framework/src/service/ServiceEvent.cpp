/*
 * Carries what happened to which service. The type and the reference sit in one immutable record
 * that copies of an event share; a default-constructed event has no record, tests false and prints
 * as NONE.
 */
#include "cppmicroservices/ServiceEvent.h"

#include "cppmicroservices/Constants.h"

namespace cppmicroservices
{

class ServiceEventData
{
public:
    ServiceEventData(ServiceEvent::Type t, ServiceReferenceBase const& r) : type(t), reference(r) {}

    ServiceEvent::Type const type;
    ServiceReferenceBase const reference;
};

ServiceEvent::ServiceEvent() = default;
ServiceEvent::~ServiceEvent() = default;
ServiceEvent::ServiceEvent(ServiceEvent const& other) = default;
ServiceEvent& ServiceEvent::operator=(ServiceEvent const& other) = default;

ServiceEvent::ServiceEvent(Type type, ServiceReferenceBase const& reference)
    : d(std::make_shared<ServiceEventData>(type, reference))
{
}

ServiceEvent::operator bool() const
{
    return static_cast<bool>(d);
}

ServiceReferenceU ServiceEvent::GetServiceReference() const
{
    return d ? ServiceReferenceU(d->reference) : ServiceReferenceU();
}

// An empty event also reports SERVICE_REGISTERED, so test the event itself before relying on the
// type.
ServiceEvent::Type ServiceEvent::GetType() const
{
    return d ? d->type : SERVICE_REGISTERED;
}

std::ostream& operator<<(std::ostream& os, ServiceEvent::Type const& type)
{
    switch (type)
    {
    case ServiceEvent::SERVICE_REGISTERED:
        return os << "REGISTERED";
    case ServiceEvent::SERVICE_MODIFIED:
        return os << "MODIFIED";
    case ServiceEvent::SERVICE_UNREGISTERING:
        return os << "UNREGISTERING";
    case ServiceEvent::SERVICE_MODIFIED_ENDMATCH:
        return os << "MODIFIED_ENDMATCH";
    }
    // Reached for a value that is none of the enumerators above, which is then printed as a
    // number.
    return os << "unknown service event type (" << static_cast<uint32_t>(type) << ")";
}

std::ostream& operator<<(std::ostream& os, ServiceEvent const& event)
{
    if (!event)
    {
        return os << "NONE";
    }
    // The properties are read from the registration at the time of printing, not as they were when
    // the event was made.
    auto ref = event.GetServiceReference();
    return os << event.GetType() << " "
              << ref.GetProperty(Constants::OBJECTCLASS).ToStringNoExcept();
}

} // namespace cppmicroservices
