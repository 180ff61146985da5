#ifndef CPPMICROSERVICES_SRC_BUNDLECONTEXTPRIVATE_H
#define CPPMICROSERVICES_SRC_BUNDLECONTEXTPRIVATE_H

#include <atomic>
#include <memory>

namespace cppmicroservices
{

class BundlePrivate;
class CoreBundleContext;

/// One start of a bundle. Invalidated when the bundle stops; a new one is made for the next start.
/// The object outlives invalidation because a loaded module may still hold its raw address.
class BundleContextPrivate : public std::enable_shared_from_this<BundleContextPrivate>
{
public:
    explicit BundleContextPrivate(std::weak_ptr<BundlePrivate> b);

    bool IsValid() const;
    void Invalidate();

    /// The owning bundle; throws IllegalStateException when this context is no longer valid.
    std::shared_ptr<BundlePrivate> CheckedBundle() const;
    /// The owning bundle's framework; throws IllegalStateException like CheckedBundle.
    std::shared_ptr<CoreBundleContext> CheckedCore() const;

    std::weak_ptr<BundlePrivate> const bundle;

private:
    std::atomic<bool> valid{true};
};

} // namespace cppmicroservices

#endif
