/*
 * Carries one report about the framework: a type, the bundle concerned, a message and an optional
 * exception. Framework::WaitForStop hands its outcome back this way, so callers test the type
 * instead of catching.
 */
#ifndef CPPMICROSERVICES_FRAMEWORKEVENT_H
#define CPPMICROSERVICES_FRAMEWORKEVENT_H

#include "cppmicroservices/FrameworkExport.h"

#include <cstdint>
#include <iostream>
#include <memory>

namespace cppmicroservices
{

class Bundle;
class FrameworkEventData;

class US_Framework_EXPORT FrameworkEvent
{
public:
    // Each value is a distinct bit, so several types can be combined in one mask; keep new values
    // to unused bits. No type is 0.
    enum Type : uint32_t
    {
        FRAMEWORK_STARTED = 0x00000001,
        FRAMEWORK_ERROR = 0x00000002,
        FRAMEWORK_WARNING = 0x00000010,
        FRAMEWORK_INFO = 0x00000020,
        FRAMEWORK_STOPPED = 0x00000040,
        FRAMEWORK_STOPPED_UPDATE = 0x00000080,
        FRAMEWORK_WAIT_TIMEDOUT = 0x00000200
    };

    FrameworkEvent();
    FrameworkEvent(Type type, Bundle const& bundle, std::string const& message,
                   std::exception_ptr const exception = nullptr);

    explicit operator bool() const;

    Bundle GetBundle() const;
    std::string GetMessage() const;
    std::exception_ptr GetThrowable() const;
    Type GetType() const;

private:
    // Copies of an event share this one data object; shared_ptr allows its type to stay incomplete
    // here.
    std::shared_ptr<FrameworkEventData> d;
};

US_Framework_EXPORT std::ostream& operator<<(std::ostream& os, FrameworkEvent::Type eventType);
US_Framework_EXPORT std::ostream& operator<<(std::ostream& os, FrameworkEvent const& evt);
/// Same type, bundle, message and exception; two invalid events are equal.
US_Framework_EXPORT bool operator==(FrameworkEvent const& rhs, FrameworkEvent const& lhs);

} // namespace cppmicroservices

#endif
