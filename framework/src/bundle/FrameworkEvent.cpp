#include "cppmicroservices/FrameworkEvent.h"

#include "cppmicroservices/Bundle.h"

namespace cppmicroservices
{

class FrameworkEventData
{
public:
    FrameworkEventData(FrameworkEvent::Type t, Bundle const& b, std::string const& m,
                       std::exception_ptr e)
        : type(t), bundle(b), message(m), exception(std::move(e))
    {
    }

    FrameworkEvent::Type const type;
    Bundle const bundle;
    std::string const message;
    std::exception_ptr const exception;
};

FrameworkEvent::FrameworkEvent() = default;

FrameworkEvent::FrameworkEvent(Type type, Bundle const& bundle, std::string const& message,
                               std::exception_ptr const exception)
    : d(std::make_shared<FrameworkEventData>(type, bundle, message, exception))
{
}

FrameworkEvent::operator bool() const
{
    return static_cast<bool>(d);
}

Bundle FrameworkEvent::GetBundle() const
{
    return d ? d->bundle : Bundle();
}

std::string FrameworkEvent::GetMessage() const
{
    return d ? d->message : std::string();
}

std::exception_ptr FrameworkEvent::GetThrowable() const
{
    return d ? d->exception : nullptr;
}

FrameworkEvent::Type FrameworkEvent::GetType() const
{
    // An empty event also reports FRAMEWORK_ERROR, so test the event itself before taking this
    // type for a real error.
    return d ? d->type : FRAMEWORK_ERROR;
}

bool operator==(FrameworkEvent const& rhs, FrameworkEvent const& lhs)
{
    if (!rhs || !lhs)
    {
        return !rhs && !lhs;
    }
    return rhs.GetType() == lhs.GetType() && rhs.GetBundle() == lhs.GetBundle() &&
           rhs.GetMessage() == lhs.GetMessage() && rhs.GetThrowable() == lhs.GetThrowable();
}

std::ostream& operator<<(std::ostream& os, FrameworkEvent::Type eventType)
{
    switch (eventType)
    {
    case FrameworkEvent::FRAMEWORK_STARTED:
        return os << "STARTED";
    case FrameworkEvent::FRAMEWORK_ERROR:
        return os << "ERROR";
    case FrameworkEvent::FRAMEWORK_WARNING:
        return os << "WARNING";
    case FrameworkEvent::FRAMEWORK_INFO:
        return os << "INFO";
    case FrameworkEvent::FRAMEWORK_STOPPED:
        return os << "STOPPED";
    case FrameworkEvent::FRAMEWORK_STOPPED_UPDATE:
        return os << "STOPPED_UPDATE";
    case FrameworkEvent::FRAMEWORK_WAIT_TIMEDOUT:
        return os << "WAIT_TIMEDOUT";
    }
    // Reached for a value outside the enumerators, such as one cast from an integer. The cast
    // prints the number; streaming eventType itself would call this operator again without end.
    return os << "unknown framework event type (" << static_cast<uint32_t>(eventType) << ")";
}

std::ostream& operator<<(std::ostream& os, FrameworkEvent const& evt)
{
    if (!evt)
    {
        return os << "NONE";
    }
    os << "FrameworkEvent " << evt.GetType() << ": " << evt.GetMessage();
    return os;
}

} // namespace cppmicroservices
