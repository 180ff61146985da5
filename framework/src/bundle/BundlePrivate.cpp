#include "bundle/BundlePrivate.h"

#include "bundle/BundleLibraries.h"

#include "bundle/BundleContextPrivate.h"
#include "bundle/CoreBundleContext.h"
#include "bundle/ExecutableBundles.h"
#include "service/ServiceRegistrationBasePrivate.h"
#include "util/ExceptionText.h"

#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/BundleEvent.h"
#include "cppmicroservices/Constants.h"
#include "cppmicroservices/SecurityException.h"
#include "cppmicroservices/SharedLibraryException.h"

// The activator interface is shared with bundles; the framework itself is the system bundle.
#ifndef US_BUNDLE_NAME
#define US_BUNDLE_NAME system_bundle
#endif
#include "cppmicroservices/BundleActivator.h"

#include <dlfcn.h>

#include <algorithm>
#include <stdexcept>
#include <system_error>

namespace cppmicroservices
{

BundlePrivate::BundlePrivate(std::weak_ptr<CoreBundleContext> core, long i, std::string loc,
                             std::string name, AnyMap h, BundleVersion v,
                             std::shared_ptr<BundleArchive const> archive)
    : coreCtx(std::move(core)), id(i), location(std::move(loc)), symbolicName(std::move(name)),
      headers(std::move(h)), version(std::move(v)), resources(std::move(archive)),
      state(Bundle::STATE_INSTALLED)
{
    Touch();
}

void BundlePrivate::Touch()
{
    // The library keeps a bundle's time in whole milliseconds (the system bundle's exactly).
    auto now = std::chrono::steady_clock::now();
    if (id != 0)
    {
        now = std::chrono::time_point_cast<std::chrono::milliseconds>(now);
    }
    lastModified.store(now.time_since_epoch().count());
}

BundlePrivate::~BundlePrivate()
{
    // The context can outlive this object, as a loaded library may still hold its address; the
    // flag makes later calls through it fail with an exception.
    if (context)
    {
        context->Invalidate();
    }
}

Bundle BundlePrivate::MakeBundle(std::shared_ptr<BundlePrivate> const& d)
{
    if (!d)
    {
        return Bundle();
    }
    // Every handle of the system bundle shares the one owner that stops the framework when the
    // last of them goes; a pointer reached through shared_from_this has another owner.
    if (d->ownedCore)
    {
        if (auto handle = d->ownedCore->SystemBundle())
        {
            return Bundle(handle);
        }
    }
    // Reached for ordinary bundles, and for the system bundle when the core has no handle to give.
    return Bundle(d);
}

// Returns the handle's own pointer unchecked: it may be null, and the reference lives no longer
// than the handle.
std::shared_ptr<BundlePrivate> const& BundlePrivate::Get(Bundle const& b)
{
    return b.d;
}

std::shared_ptr<BundleContextPrivate> BundlePrivate::GetContext() const
{
    auto s = GetState();
    // The last context stays stored after a stop, merely invalidated; testing the state keeps it
    // from being handed out then.
    if (s != Bundle::STATE_STARTING && s != Bundle::STATE_ACTIVE && s != Bundle::STATE_STOPPING)
    {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex);
    return context;
}

std::shared_ptr<BundleContextPrivate> BundlePrivate::NewContext()
{
    auto ctx = std::make_shared<BundleContextPrivate>(weak_from_this());
    // The object is built before locking, so the lock covers only the assignment. The earlier
    // context is replaced, not reused, and stays invalid for whoever still holds it.
    std::lock_guard<std::mutex> lock(mutex);
    context = ctx;
    return ctx;
}

void BundlePrivate::InvalidateContext()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (context)
    {
        // Only the flag changes; the pointer stays, so code that already fetched it sees a live
        // but invalid object.
        context->Invalidate();
    }
}

std::shared_ptr<CoreBundleContext> BundlePrivate::LockCore() const
{
    // Callers keep the returned pointer while they work, so the framework cannot vanish in the
    // middle of an operation.
    auto core = coreCtx.lock();
    if (!core)
    {
        throw std::logic_error("The framework of bundle " + symbolicName + " is gone");
    }
    return core;
}

void BundlePrivate::NoteUse(std::shared_ptr<ServiceRegistrationBasePrivate> const& reg)
{
    std::lock_guard<std::mutex> lock(usesMutex);
    usedServices[reg.get()] = reg;
}

void BundlePrivate::ForgetUse(ServiceRegistrationBasePrivate const* reg)
{
    std::lock_guard<std::mutex> lock(usesMutex);
    usedServices.erase(reg);
}

std::vector<std::shared_ptr<ServiceRegistrationBasePrivate>> BundlePrivate::UsedServices() const
{
    std::vector<std::shared_ptr<ServiceRegistrationBasePrivate>> used;
    {
        std::lock_guard<std::mutex> lock(usesMutex);
        used.reserve(usedServices.size());
        for (auto const& u : usedServices)
        {
            if (auto reg = u.second.lock())
            {
                used.push_back(std::move(reg));
            }
        }
    }
    std::sort(used.begin(), used.end(), [](auto const& a, auto const& b) { return a->id < b->id; });
    return used;
}

Bundle::State BundlePrivate::StateUnlessUninstalled() const
{
    auto s = GetState();
    if (s == Bundle::STATE_UNINSTALLED)
    {
        throw std::logic_error("Bundle " + symbolicName + " (location=" + location +
                               ") is uninstalled");
    }
    return s;
}

void BundlePrivate::Start()
{
    std::lock_guard<std::recursive_mutex> op(operationMutex);
    auto core = LockCore();
    auto s = StateUnlessUninstalled();
    if (s == Bundle::STATE_ACTIVE || s == Bundle::STATE_STARTING || s == Bundle::STATE_STOPPING)
    {
        // Already running, or a listener of this very transition asks again.
        return;
    }
    if (!core->IsActive())
    {
        throw std::runtime_error("Bundle " + symbolicName + " (location= " + location +
                                 ") start failed: the framework is not active");
    }
    Bundle self = MakeBundle(shared_from_this());
    if (s == Bundle::STATE_INSTALLED)
    {
        // Resolved on its first start, and again after each framework restart, as in the library.
        SetState(Bundle::STATE_RESOLVED);
        core->listeners.BundleChanged(BundleEvent(BundleEvent::BUNDLE_RESOLVED, self));
    }
    auto ctx = NewContext();
    SetState(Bundle::STATE_STARTING);
    core->listeners.BundleChanged(BundleEvent(BundleEvent::BUNDLE_STARTING, self));
    try
    {
        StartActivator(core, ctx);
    }
    catch (...)
    {
        auto failure = std::current_exception();
        // A failed start stops the bundle as a Stop would, as in the library.
        SetState(Bundle::STATE_STOPPING);
        core->listeners.BundleChanged(BundleEvent(BundleEvent::BUNDLE_STOPPING, self));
        ReleaseResources(core, ctx);
        SetState(Bundle::STATE_RESOLVED);
        core->listeners.BundleChanged(BundleEvent(BundleEvent::BUNDLE_STOPPED, self));
        RethrowStartFailure(failure);
    }
    SetState(Bundle::STATE_ACTIVE);
    core->listeners.BundleChanged(BundleEvent(BundleEvent::BUNDLE_STARTED, self));
}

void BundlePrivate::StartActivator(std::shared_ptr<CoreBundleContext> const& core,
                                   std::shared_ptr<BundleContextPrivate> const& ctx)
{
    auto it = headers.find(Constants::BUNDLE_ACTIVATOR);
    if (it == headers.end())
    {
        return;
    }
    if (it->second.Type() != typeid(bool))
    {
        core->listeners.SendFrameworkEvent(
            FrameworkEvent(FrameworkEvent::FRAMEWORK_WARNING, MakeBundle(shared_from_this()),
                           "The manifest of bundle " + symbolicName + " (location=" + location +
                               ") has a " + Constants::BUNDLE_ACTIVATOR +
                               " that is not a bool; the bundle is started without activator"));
        return;
    }
    if (!any_cast<bool>(it->second))
    {
        // An activator-less bundle: no library is loaded and nothing in it is called.
        return;
    }
    // The program's own bundles are part of it already: there is nothing to validate.
    if (location != ExecutablePath())
    {
        Validate(core);
    }
    if (activatorLibrary == nullptr)
    {
        activatorLibrary = bundlelibraries::Load(location, core->libraryLoadOptions);
    }
    if (!bundlelibraries::HandOver(activatorLibrary, symbolicName, ctx))
    {
        core->listeners.SendFrameworkEvent(FrameworkEvent(
            FrameworkEvent::FRAMEWORK_WARNING, MakeBundle(shared_from_this()),
            "Bundle " + symbolicName + " has no _us_set_bundle_context_instance_" + symbolicName));
    }
    auto create = reinterpret_cast<BundleActivator* (*)()>(
        dlsym(activatorLibrary, ("_us_create_activator_" + symbolicName).c_str()));
    if (create == nullptr)
    {
        throw std::runtime_error("Bundle activator constructor not found: _us_create_activator_" +
                                 symbolicName);
    }
    destroyActivator = reinterpret_cast<void (*)(BundleActivator*)>(
        dlsym(activatorLibrary, ("_us_destroy_activator_" + symbolicName).c_str()));
    if (destroyActivator == nullptr)
    {
        throw std::runtime_error("Bundle activator destructor not found: _us_destroy_activator_" +
                                 symbolicName);
    }
    activator = create();
    activator->Start(BundleContext(ctx));
}

void BundlePrivate::Validate(std::shared_ptr<CoreBundleContext> const& core)
{
    auto const validation = core->properties.BundleValidation();
    if (!validation)
    {
        return;
    }
    Bundle self = MakeBundle(shared_from_this());
    bool valid = false;
    try
    {
        valid = validation(self);
    }
    catch (...)
    {
        auto const failure = std::current_exception();
        core->listeners.SendFrameworkEvent(
            FrameworkEvent(FrameworkEvent::FRAMEWORK_WARNING, self,
                           "The bundle validation function threw an exception", failure));
        throw SecurityException(ExceptionText(failure), self);
    }
    if (!valid)
    {
        throw SecurityException("Bundle " + symbolicName + " (location=" + location +
                                    ") failed bundle validation.",
                                self);
    }
}

void BundlePrivate::RethrowStartFailure(std::exception_ptr failure)
{
    try
    {
        std::rethrow_exception(failure);
    }
    catch (SharedLibraryException const&)
    {
        throw;
    }
    catch (SecurityException const&)
    {
        throw;
    }
    catch (std::system_error const& e)
    {
        // A failed library load, or an activator's own system error: the caller learns which
        // bundle, and keeps the error code.
        throw SharedLibraryException(e.code(), e.what(), MakeBundle(shared_from_this()));
    }
    catch (std::exception const& e)
    {
        throw std::runtime_error("Bundle " + symbolicName + " (location= " + location +
                                 ") start failed: " + e.what());
    }
    catch (...)
    {
        throw std::runtime_error("Bundle " + symbolicName + " (location= " + location +
                                 ") start failed: unknown");
    }
}

void BundlePrivate::StopActivator(std::shared_ptr<BundleContextPrivate> const& ctx)
{
    if (activator == nullptr)
    {
        return;
    }
    BundleActivator* a = activator;
    // Cleared before the call, so neither a nested call nor ReleaseResources can stop or destroy
    // the same activator a second time.
    activator = nullptr;
    std::exception_ptr failure;
    try
    {
        a->Stop(BundleContext(ctx));
    }
    catch (...)
    {
        // Held back so that the activator is destroyed even when its Stop throws.
        failure = std::current_exception();
    }
    destroyActivator(a);
    if (failure)
    {
        std::rethrow_exception(failure);
    }
}

void BundlePrivate::ReleaseResources(std::shared_ptr<CoreBundleContext> const& core,
                                     std::shared_ptr<BundleContextPrivate> const& ctx)
{
    // After a regular stop this is already null. It is set when the activator's Start threw; that
    // activator is destroyed without its Stop being called.
    if (activator != nullptr)
    {
        destroyActivator(activator);
        activator = nullptr;
    }
    core->services.UnregisterAll(this);
    core->services.ReleaseAll(shared_from_this());
    core->listeners.RemoveAllListeners(ctx.get());
    // Invalidated last, so code that runs while services and listeners are being withdrawn can
    // still use the context.
    ctx->Invalidate();
}

void BundlePrivate::Stop()
{
    std::lock_guard<std::recursive_mutex> op(operationMutex);
    auto core = LockCore();
    auto s = StateUnlessUninstalled();
    // Stopping a bundle that is not running does nothing, which lets Uninstall call this in any
    // state it meets.
    if (s != Bundle::STATE_ACTIVE && s != Bundle::STATE_STARTING)
    {
        return;
    }
    std::shared_ptr<BundleContextPrivate> ctx;
    {
        // The scope ends the lock before listeners and the activator run, as they may call
        // GetContext, which takes the same non-recursive mutex.
        std::lock_guard<std::mutex> lock(mutex);
        ctx = context;
    }
    SetState(Bundle::STATE_STOPPING);
    Bundle self = MakeBundle(shared_from_this());
    core->listeners.BundleChanged(BundleEvent(BundleEvent::BUNDLE_STOPPING, self));
    std::exception_ptr failure;
    try
    {
        StopActivator(ctx);
    }
    catch (...)
    {
        // A throwing activator does not keep the bundle running: resources are released and
        // STOPPED is sent before the failure is reported below.
        failure = std::current_exception();
    }
    ReleaseResources(core, ctx);
    SetState(Bundle::STATE_RESOLVED);
    core->listeners.BundleChanged(BundleEvent(BundleEvent::BUNDLE_STOPPED, self));
    if (failure)
    {
        throw std::runtime_error("Bundle " + symbolicName + " (location= " + location +
                                 ") stop failed: " + ExceptionText(failure));
    }
}

void BundlePrivate::Uninstall()
{
    std::lock_guard<std::recursive_mutex> op(operationMutex);
    auto core = LockCore();
    if (GetState() == Bundle::STATE_UNINSTALLED)
    {
        throw std::logic_error("Bundle " + symbolicName + " (location=" + location +
                               ") is already uninstalled");
    }
    try
    {
        Stop();
    }
    catch (...)
    {
        core->listeners.SendFrameworkEvent(
            FrameworkEvent(FrameworkEvent::FRAMEWORK_ERROR, MakeBundle(shared_from_this()),
                           "Stopping bundle " + symbolicName +
                               " for uninstall failed: " + ExceptionText(std::current_exception()),
                           std::current_exception()));
    }
    auto self = shared_from_this();
    // Unresolved first, also when it never was resolved, as in the library.
    SetState(Bundle::STATE_INSTALLED);
    core->listeners.BundleChanged(BundleEvent(BundleEvent::BUNDLE_UNRESOLVED, MakeBundle(self)));
    SetState(Bundle::STATE_UNINSTALLED);
    Touch();
    core->RemoveBundle(id);
    core->listeners.BundleChanged(BundleEvent(BundleEvent::BUNDLE_UNINSTALLED, MakeBundle(self)));
}

} // namespace cppmicroservices
