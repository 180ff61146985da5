/*
 * Keeps a validity flag that starts true, travels with copies and is read through the bool
 * conversion.
 */
#include "cppmicroservices/ThreadpoolSafeFuture.h"

namespace cppmicroservices
{

ThreadpoolSafeFuture::ThreadpoolSafeFuture() : valid(true) {}
ThreadpoolSafeFuture::ThreadpoolSafeFuture(ThreadpoolSafeFuture const& other) = default;
ThreadpoolSafeFuture::ThreadpoolSafeFuture(ThreadpoolSafeFuture&& other) noexcept = default;
ThreadpoolSafeFuture& ThreadpoolSafeFuture::operator=(ThreadpoolSafeFuture const& other) = default;
ThreadpoolSafeFuture&
ThreadpoolSafeFuture::operator=(ThreadpoolSafeFuture&& other) noexcept = default;
ThreadpoolSafeFuture::~ThreadpoolSafeFuture() = default;

ThreadpoolSafeFuture::operator bool() const
{
    return valid;
}

// Clears the flag of this object alone: after b = a and then a = nullptr, a tests false while b
// still tests true.
ThreadpoolSafeFuture& ThreadpoolSafeFuture::operator=(std::nullptr_t)
{
    valid = false;
    return *this;
}

} // namespace cppmicroservices
