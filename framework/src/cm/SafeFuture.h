#ifndef CPPMICROSERVICES_SRC_CM_SAFEFUTURE_H
#define CPPMICROSERVICES_SRC_CM_SAFEFUTURE_H

#include "CMWorker.h"

#include "cppmicroservices/ThreadpoolSafeFuture.h"

#include <cstdint>
#include <future>
#include <memory>

namespace cppmicroservices::cm
{

/// A notification future that may be waited on from the Configuration Admin worker: there it
/// runs the queued notifications itself instead of blocking the only thread that could.
class SafeFuture final : public ThreadpoolSafeFuture
{
public:
    SafeFuture(std::shared_future<void> future, std::weak_ptr<CMWorker> worker, std::uint64_t id);

    void get() const override;
    void wait() const override;
    std::future_status wait_for(std::uint32_t const& timeout_ms) const override;

    std::shared_future<void> const& Future() const { return future; }
    /// An already completed future.
    static std::shared_ptr<SafeFuture> Ready();

private:
    void RunIfOnWorker() const;

    std::shared_future<void> future;
    std::weak_ptr<CMWorker> worker;
    std::uint64_t id;
};

} // namespace cppmicroservices::cm

#endif
