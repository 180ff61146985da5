#ifndef CPPMICROSERVICES_SRC_SERVICE_LISTENERIDENTITY_H
#define CPPMICROSERVICES_SRC_SERVICE_LISTENERIDENTITY_H

#include "cppmicroservices/detail/ReceiverListener.h"

#include <functional>

namespace cppmicroservices
{

/// Whether two listeners are the same one, for the deprecated removal by naming the listener
/// again: the same plain function, the same receiver and member function, or else callables of
/// the same type (the same lambda, copies of one functor).
template <class Event>
bool SameListener(std::function<void(Event const&)> const& a,
                  std::function<void(Event const&)> const& b)
{
    if (!a || !b)
    {
        return !a && !b;
    }
    if (a.target_type() != b.target_type())
    {
        return false;
    }
    using Function = void (*)(Event const&);
    if (auto const* f = a.template target<Function>())
    {
        return *f == *b.template target<Function>();
    }
    using Receiver = detail::ReceiverListener<Event>;
    if (auto const* r = a.template target<Receiver>())
    {
        return *r == *b.template target<Receiver>();
    }
    return true;
}

/// A listener of a receiver and member function, which its context holds once.
template <class Event>
bool IsReceiverListener(std::function<void(Event const&)> const& l)
{
    return l.template target<detail::ReceiverListener<Event>>() != nullptr;
}

} // namespace cppmicroservices

#endif
