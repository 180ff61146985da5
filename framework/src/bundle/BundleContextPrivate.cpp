/*
 * Guards the way from a context to its bundle and framework. Both are held weakly and locked for
 * each call, so a context keeps neither alive. Invalidation is final: nothing here sets the flag
 * back to true.
 */
#include "bundle/BundleContextPrivate.h"

#include "bundle/BundlePrivate.h"
#include "bundle/CoreBundleContext.h"

#include "cppmicroservices/IllegalStateException.h"

namespace cppmicroservices
{

namespace
{
char const* const invalidContextMessage = "The bundle context is no longer valid";
}

BundleContextPrivate::BundleContextPrivate(std::weak_ptr<BundlePrivate> b) : bundle(std::move(b)) {}

bool BundleContextPrivate::IsValid() const
{
    return valid.load();
}

void BundleContextPrivate::Invalidate()
{
    valid.store(false);
}

std::shared_ptr<BundlePrivate> BundleContextPrivate::CheckedBundle() const
{
    auto b = bundle.lock();
    if (!valid.load() || !b)
    {
        throw IllegalStateException(invalidContextMessage);
    }
    return b;
}

std::shared_ptr<CoreBundleContext> BundleContextPrivate::CheckedCore() const
{
    // An invalid context already throws in CheckedBundle; the test below covers a framework that
    // went first.
    auto core = CheckedBundle()->coreCtx.lock();
    if (!core)
    {
        throw IllegalStateException(invalidContextMessage);
    }
    return core;
}

} // namespace cppmicroservices
