/*
 * Waits for one queued change and goes through the worker while it still exists, so that a wait on
 * the worker's callback thread cannot block the queue it depends on. Once the worker is gone, the
 * plain shared future is waited on.
 */
#include "SafeFuture.h"

#include <chrono>

namespace cppmicroservices::cm
{

SafeFuture::SafeFuture(CMWorker::Posted p, std::weak_ptr<CMWorker> w)
    : posted(std::move(p)), worker(std::move(w))
{
}

std::shared_ptr<SafeFuture> SafeFuture::Ready()
{
    std::promise<void> done;
    done.set_value();
    // With no worker to lock, a wait falls through to the future, which is already set.
    return std::make_shared<SafeFuture>(CMWorker::Posted{done.get_future().share(), 0},
                                        std::weak_ptr<CMWorker>());
}

void SafeFuture::get() const
{
    // Must come first: posted.done.get() on its own would block without letting the worker run its
    // queue.
    wait();
    posted.done.get();
}

void SafeFuture::wait() const
{
    if (auto w = worker.lock())
    {
        w->Wait(posted.id, posted.done, std::nullopt);
        return;
    }
    posted.done.wait();
}

std::future_status SafeFuture::wait_for(std::uint32_t const& timeout_ms) const
{
    if (auto w = worker.lock())
    {
        return w->Wait(posted.id, posted.done, std::chrono::milliseconds(timeout_ms));
    }
    return posted.done.wait_for(std::chrono::milliseconds(timeout_ms));
}

} // namespace cppmicroservices::cm
