/*
 * Waiting calls first pass through RunIfOnWorker, which drains queued work up to this future's id
 * only when the caller is the worker thread, and then use the plain shared future.
 */
#include "SafeFuture.h"

#include <chrono>

namespace cppmicroservices::cm
{

SafeFuture::SafeFuture(std::shared_future<void> f, std::weak_ptr<CMWorker> w, std::uint64_t i)
    : future(std::move(f)), worker(std::move(w)), id(i)
{
}

std::shared_ptr<SafeFuture> SafeFuture::Ready()
{
    std::promise<void> done;
    done.set_value();
    // The empty weak pointer can't be locked, so RunIfOnWorker does nothing here and the id 0 goes
    // unused.
    return std::make_shared<SafeFuture>(done.get_future().share(), std::weak_ptr<CMWorker>(), 0);
}

void SafeFuture::RunIfOnWorker() const
{
    if (auto w = worker.lock())
    {
        if (w->OnWorkerThread())
        {
            w->RunUntil(id);
        }
    }
}

void SafeFuture::get() const
{
    RunIfOnWorker();
    future.get();
}

void SafeFuture::wait() const
{
    RunIfOnWorker();
    future.wait();
}

std::future_status SafeFuture::wait_for(std::uint32_t const& timeout_ms) const
{
    RunIfOnWorker();
    return future.wait_for(std::chrono::milliseconds(timeout_ms));
}

} // namespace cppmicroservices::cm
