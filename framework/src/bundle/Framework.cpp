/*
 * Puts framework operations on top of a plain bundle handle. Construction from a Bundle accepts
 * only the one with id 0, and Init and WaitForStop fetch the core context through the handle and
 * forward to it.
 */
#include "cppmicroservices/Framework.h"

#include "bundle/BundlePrivate.h"
#include "bundle/CoreBundleContext.h"

#include <stdexcept>

namespace cppmicroservices
{

namespace
{
std::shared_ptr<CoreBundleContext> CoreOf(std::shared_ptr<BundlePrivate> const& d)
{
    if (!d)
    {
        throw std::invalid_argument("invalid framework");
    }
    // The locked pointer keeps the core alive for the whole forwarded call, even when its other
    // owners let go meanwhile.
    auto core = d->coreCtx.lock();
    if (!core)
    {
        throw std::logic_error("The framework is gone");
    }
    return core;
}
} // namespace

Framework::Framework(Bundle b) : Bundle(std::move(b))
{
    if (!d || d->id != 0)
    {
        throw std::logic_error("Not a framework (system bundle) handle");
    }
}

Framework::Framework(std::shared_ptr<BundlePrivate> const& p) : Bundle(p) {}
Framework::Framework(Framework const& fw) = default;
Framework::Framework(Framework&& fw) noexcept = default;
Framework& Framework::operator=(Framework const& fw) = default;
Framework& Framework::operator=(Framework&& fw) noexcept = default;

void Framework::Init()
{
    CoreOf(d)->Init();
}

FrameworkEvent Framework::WaitForStop(std::chrono::milliseconds const& timeout)
{
    return CoreOf(d)->WaitForStop(timeout);
}

} // namespace cppmicroservices
