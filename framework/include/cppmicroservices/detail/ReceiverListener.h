#ifndef CPPMICROSERVICES_DETAIL_RECEIVERLISTENER_H
#define CPPMICROSERVICES_DETAIL_RECEIVERLISTENER_H

#include <array>
#include <cstring>

namespace cppmicroservices
{
namespace detail
{

/// A member function of a receiver as a listener of Event, for the deprecated
/// Add...Listener(receiver, callback): unlike a bound function, it can be compared, so that the
/// framework finds the listener of a receiver and member function again.
template <class Event>
class ReceiverListener
{
public:
    template <class R>
    ReceiverListener(R* r, void (R::*callback)(Event const&)) : receiver(r), invoke(&Invoke<R>)
    {
        static_assert(sizeof(callback) <= sizeof(Callback), "a member function pointer is bigger");
        std::memcpy(callbackBytes.data(), &callback, sizeof(callback));
    }

    void operator()(Event const& event) const { invoke(*this, event); }

    bool operator==(ReceiverListener const& other) const
    {
        return receiver == other.receiver && invoke == other.invoke &&
               callbackBytes == other.callbackBytes;
    }

private:
    struct Callback
    {
        void* function;
        long adjustment;
    };

    template <class R>
    static void Invoke(ReceiverListener const& self, Event const& event)
    {
        void (R::*callback)(Event const&) = nullptr;
        std::memcpy(&callback, self.callbackBytes.data(), sizeof(callback));
        (static_cast<R*>(self.receiver)->*callback)(event);
    }

    void* receiver;
    void (*invoke)(ReceiverListener const&, Event const&);
    std::array<unsigned char, sizeof(Callback)> callbackBytes{};
};

} // namespace detail
} // namespace cppmicroservices

#endif // CPPMICROSERVICES_DETAIL_RECEIVERLISTENER_H
