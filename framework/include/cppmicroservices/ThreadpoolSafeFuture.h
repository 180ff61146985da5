#ifndef CPPMICROSERVICES_THREADPOOLSAFEFUTURE_H
#define CPPMICROSERVICES_THREADPOOLSAFEFUTURE_H

#include "cppmicroservices/FrameworkExport.h"

#include <cstdint>
#include <future>

namespace cppmicroservices
{

/// The task types of an asynchronous work service: the actual work (told whether it runs on a
/// thread of its own) and what is posted.
using ActualTask = std::packaged_task<void(bool)>;
using PostTask = std::packaged_task<void()>;

// A future that may be waited on from a worker thread of the pool that completes it without
// deadlocking: an implementation runs pending work itself instead of blocking the pool.
class US_Framework_EXPORT ThreadpoolSafeFuture
{
public:
    ThreadpoolSafeFuture(ThreadpoolSafeFuture const& other);
    ThreadpoolSafeFuture(ThreadpoolSafeFuture&& other) noexcept;
    ThreadpoolSafeFuture& operator=(ThreadpoolSafeFuture const& other);
    ThreadpoolSafeFuture& operator=(ThreadpoolSafeFuture&& other) noexcept;
    virtual ~ThreadpoolSafeFuture();

    bool operator==(ThreadpoolSafeFuture const&) const = delete;
    bool operator!=(ThreadpoolSafeFuture const&) const = delete;
    bool operator<(ThreadpoolSafeFuture const&) const = delete;

    // False once this handle was reset with `= nullptr`.
    explicit operator bool() const;
    ThreadpoolSafeFuture& operator=(std::nullptr_t);

    virtual void get() const = 0;
    virtual void wait() const = 0;
    virtual std::future_status wait_for(std::uint32_t const& timeout_ms) const = 0;

protected:
    ThreadpoolSafeFuture();

private:
    bool valid;
};

} // namespace cppmicroservices

#endif // CPPMICROSERVICES_THREADPOOLSAFEFUTURE_H
