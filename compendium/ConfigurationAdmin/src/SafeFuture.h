#ifndef CPPMICROSERVICES_CM_SAFEFUTURE_H
#define CPPMICROSERVICES_CM_SAFEFUTURE_H

#include "CMWorker.h"

#include "cppmicroservices/ThreadpoolSafeFuture.h"

#include <cstdint>
#include <future>
#include <memory>

namespace cppmicroservices::cm
{

/// The future of one change that may be waited on from a thread Configuration Admin's callbacks
/// run on: there the waiting thread runs the queued callbacks itself instead of blocking the
/// thread that would run them (CMWorker::Wait).
class SafeFuture final : public ThreadpoolSafeFuture
{
public:
    SafeFuture(CMWorker::Posted posted, std::weak_ptr<CMWorker> worker);

    void get() const override;
    void wait() const override;
    std::future_status wait_for(std::uint32_t const& timeout_ms) const override;

    std::shared_future<void> const& Future() const { return posted.done; }
    /// An already completed future.
    static std::shared_ptr<SafeFuture> Ready();

private:
    CMWorker::Posted const posted;
    std::weak_ptr<CMWorker> const worker;
};

} // namespace cppmicroservices::cm

#endif
