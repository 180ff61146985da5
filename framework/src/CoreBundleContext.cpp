/*
 * Drives the framework from creation to shutdown and keeps the table of installed bundles. Create
 * returns the system bundle, which owns this core. Start runs Init, brings up the runtime services
 * and makes the system bundle active; Stop leaves the reverse work to a thread running Shutdown,
 * and WaitForStop reports the outcome. bundlesMutex guards the table and lifecycleMutex the stop
 * flag and runtime services. Where the system bundle's operationMutex is held together with
 * lifecycleMutex, it is taken first.
 */
#include "CoreBundleContext.h"

#include "BundleContextPrivate.h"
#include "BundleInstaller.h"
#include "BundlePrivate.h"
#include "ExceptionText.h"
#include "cm/ConfigurationAdminImpl.h"
#include "ds/ScrRuntime.h"

#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/BundleEvent.h"
#include "cppmicroservices/Constants.h"

#include <dlfcn.h>

#include <algorithm>
#include <stdexcept>

namespace cppmicroservices
{

namespace
{
// A missing key or a value that is not an int falls back to lazy binding with local symbols,
// without an error.
int LoadOptions(FrameworkConfiguration const& properties)
{
    auto it = properties.find(Constants::LIBRARY_LOAD_OPTIONS);
    if (it != properties.end())
    {
        if (auto const* v = any_cast<int>(&it->second))
        {
            return *v;
        }
    }
    return RTLD_LAZY | RTLD_LOCAL;
}

bool IsRunning(Bundle::State s)
{
    return s == Bundle::STATE_STARTING || s == Bundle::STATE_ACTIVE || s == Bundle::STATE_STOPPING;
}
} // namespace

std::shared_ptr<BundlePrivate>
CoreBundleContext::Create(FrameworkConfiguration const& configuration, std::ostream* logger)
{
    auto core = std::make_shared<CoreBundleContext>(configuration, logger);
    AnyMap headers(AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS);
    headers[Constants::BUNDLE_SYMBOLICNAME] = Constants::SYSTEM_BUNDLE_SYMBOLICNAME;
    headers[Constants::BUNDLE_VERSION] = std::string("3.8.12");
    headers[Constants::BUNDLE_NAME] = std::string("System Bundle");
    auto system = std::make_shared<BundlePrivate>(core, 0, Constants::SYSTEM_BUNDLE_LOCATION,
                                                  Constants::SYSTEM_BUNDLE_SYMBOLICNAME, headers,
                                                  BundleVersion(3, 8, 12));
    // The bundle owns the core, and the core refers back weakly. A strong pointer in both
    // directions would form a cycle that is never freed.
    system->ownedCore = core;
    core->systemBundle = system;
    return system;
}

CoreBundleContext::CoreBundleContext(FrameworkConfiguration const& configuration, std::ostream* l)
    : properties(configuration), logger(l), libraryLoadOptions(LoadOptions(configuration)),
      listeners(l), services(this)
{
}

CoreBundleContext::~CoreBundleContext()
{
    JoinStopThread();
    // Moving the bundles to a local map lets their destructors run after bundlesMutex is released;
    // one that called back into RemoveBundle would otherwise block.
    std::map<long, std::shared_ptr<BundlePrivate>> remaining;
    {
        std::lock_guard<std::mutex> lock(bundlesMutex);
        remaining.swap(bundles);
    }
    remaining.clear();
}

// Destroying a joinable std::thread ends the process, so the thread must be joined or detached
// first. A thread cannot join itself, hence the separate case for the stop thread.
void CoreBundleContext::JoinStopThread()
{
    if (!stopThread.joinable())
    {
        return;
    }
    if (stopThread.get_id() == std::this_thread::get_id())
    {
        // The framework is being destroyed at the very end of its own stop thread.
        stopThread.detach();
        return;
    }
    stopThread.join();
}

// Null once the last owner of the system bundle has let go.
std::shared_ptr<BundlePrivate> CoreBundleContext::SystemBundle() const
{
    return systemBundle.lock();
}

std::shared_ptr<BundlePrivate> CoreBundleContext::GetBundle(long id) const
{
    if (id == 0)
    {
        return SystemBundle();
    }
    std::lock_guard<std::mutex> lock(bundlesMutex);
    auto it = bundles.find(id);
    return it == bundles.end() ? nullptr : it->second;
}

// Returns a snapshot with the system bundle first and the rest by ascending id. It locks
// bundlesMutex, so do not call it with that mutex held.
std::vector<std::shared_ptr<BundlePrivate>> CoreBundleContext::GetBundles() const
{
    std::vector<std::shared_ptr<BundlePrivate>> result;
    if (auto sys = SystemBundle())
    {
        result.push_back(sys);
    }
    std::lock_guard<std::mutex> lock(bundlesMutex);
    for (auto const& kv : bundles)
    {
        result.push_back(kv.second);
    }
    return result;
}

std::vector<std::shared_ptr<BundlePrivate>>
CoreBundleContext::GetBundles(std::string const& location) const
{
    std::vector<std::shared_ptr<BundlePrivate>> result;
    for (auto const& b : GetBundles())
    {
        if (b->location == location)
        {
            result.push_back(b);
        }
    }
    return result;
}

void CoreBundleContext::RemoveBundle(long id)
{
    std::lock_guard<std::mutex> lock(bundlesMutex);
    bundles.erase(id);
}

// Installs the bundles read from a location, or those given in `manifests`, whose keys become the
// bundle names. A location that is already installed returns its existing handles.
std::vector<Bundle> CoreBundleContext::InstallBundles(std::string const& location,
                                                      AnyMap const& manifests)
{
    // STARTING is accepted too, so bundles can be installed between Init and Start.
    if (!IsActive())
    {
        auto sys = SystemBundle();
        if (!sys || sys->GetState() != Bundle::STATE_STARTING)
        {
            throw std::logic_error("The framework is not active: cannot install " + location);
        }
    }
    // Of two callers with the same new location, the second waits here and then finds the first
    // one's bundles in the lookup below.
    std::lock_guard<std::mutex> installLock(installMutex);
    auto existing = GetBundles(location);
    if (!existing.empty())
    {
        std::vector<Bundle> result;
        for (auto const& b : existing)
        {
            result.push_back(BundlePrivate::MakeBundle(b));
        }
        return result;
    }

    std::vector<ArchivedBundle> archived;
    if (manifests.empty())
    {
        archived = ReadBundleArchive(location);
    }
    else
    {
        CheckBundleLocation(location);
        for (auto const& kv : manifests)
        {
            auto const* m = any_cast<AnyMap>(&kv.second);
            if (m == nullptr)
            {
                throw std::runtime_error("Failed to install bundle library at " + location +
                                         ": the manifest given for " + kv.first +
                                         " is not an AnyMap");
            }
            archived.push_back(ArchivedBundle{kv.first, *m});
        }
    }

    // Everything is checked before anything is installed, so a failure leaves nothing behind.
    std::string const prefix = "Failed to install bundle library at " + location + ": ";
    std::vector<BundleVersion> versions;
    for (auto const& a : archived)
    {
        auto name = a.manifest.find(Constants::BUNDLE_SYMBOLICNAME);
        if (name == a.manifest.end())
        {
            throw std::runtime_error(prefix + Constants::BUNDLE_SYMBOLICNAME +
                                     " is not defined in the bundle manifest for bundle " +
                                     a.directory + " (location=" + location + ").");
        }
        if (name->second.Type() != typeid(std::string) ||
            any_cast<std::string>(name->second).empty())
        {
            throw std::runtime_error(prefix + Constants::BUNDLE_SYMBOLICNAME +
                                     " is empty in the bundle manifest for bundle " + a.directory +
                                     " (location=" + location + ").");
        }
        // A manifest without a version counts as 0.0.0 and clashes with an installed 0.0.0 of the
        // same name.
        BundleVersion version(0, 0, 0);
        auto v = a.manifest.find(Constants::BUNDLE_VERSION);
        if (v != a.manifest.end())
        {
            if (v->second.Type() != typeid(std::string))
            {
                throw std::runtime_error(prefix + "The Json value for " +
                                         Constants::BUNDLE_VERSION + " for bundle " + a.directory +
                                         " is not valid: it is not a string");
            }
            try
            {
                version = BundleVersion(any_cast<std::string>(v->second));
            }
            catch (std::exception const& e)
            {
                throw std::runtime_error(prefix + "The Json value for " +
                                         Constants::BUNDLE_VERSION + " for bundle " + a.directory +
                                         " is not valid: " + e.what());
            }
        }
        for (auto const& b : GetBundles())
        {
            if (b->symbolicName == a.directory && b->version == version)
            {
                throw std::runtime_error(
                    prefix + "a bundle with same symbolic name and version is already installed (" +
                    a.directory + " " + version.ToString() + " at " + b->location + ")");
            }
        }
        versions.push_back(version);
    }

    std::vector<std::shared_ptr<BundlePrivate>> created;
    {
        // Ids are assigned and the batch is added under one lock, so GetBundles sees all of it or
        // nothing.
        std::lock_guard<std::mutex> lock(bundlesMutex);
        for (std::size_t i = 0; i < archived.size(); ++i)
        {
            auto b = std::make_shared<BundlePrivate>(weak_from_this(), nextBundleId++, location,
                                                     archived[i].directory, archived[i].manifest,
                                                     versions[i]);
            bundles.emplace(b->id, b);
            created.push_back(b);
        }
    }
    std::vector<Bundle> result;
    for (auto const& b : created)
    {
        // Events go out after bundlesMutex is released, so a listener can call GetBundles and find
        // the whole batch.
        Bundle handle = BundlePrivate::MakeBundle(b);
        listeners.BundleChanged(BundleEvent(BundleEvent::BUNDLE_INSTALLED, handle));
        result.push_back(handle);
    }
    return result;
}

bool CoreBundleContext::IsActive() const
{
    auto sys = systemBundle.lock();
    return sys && sys->GetState() == Bundle::STATE_ACTIVE;
}

void CoreBundleContext::SendFrameworkEvent(FrameworkEvent::Type type, std::string const& message,
                                           std::exception_ptr e)
{
    listeners.SendFrameworkEvent(
        FrameworkEvent(type, BundlePrivate::MakeBundle(SystemBundle()), message, e));
}

// Waits for a stop in progress, then gives the system bundle a new context and the state STARTING.
// It does nothing if the framework is already running.
void CoreBundleContext::Init()
{
    auto sys = SystemBundle();
    if (!sys)
    {
        throw std::runtime_error("The framework is gone");
    }
    {
        // A previous stop must be over before the framework comes up again.
        std::unique_lock<std::mutex> lock(lifecycleMutex);
        stoppedCondition.wait(lock, [this] { return !stopping; });
        if (stopThread.joinable() && stopThread.get_id() != std::this_thread::get_id())
        {
            stopThread.join();
        }
    }
    // Taken after lifecycleMutex is released: Start and Shutdown lock the two in the opposite
    // order, and mixing both orders could deadlock.
    std::lock_guard<std::recursive_mutex> op(sys->operationMutex);
    if (IsRunning(sys->GetState()))
    {
        return;
    }
    sys->NewContext();
    sys->SetState(Bundle::STATE_STARTING);
}

void CoreBundleContext::Start()
{
    Init();
    auto sys = SystemBundle();
    std::lock_guard<std::recursive_mutex> op(sys->operationMutex);
    // On a second Start the state is already ACTIVE, and returning here avoids a second set of
    // runtime services.
    if (sys->GetState() != Bundle::STATE_STARTING)
    {
        return;
    }
    BundleContext systemContext = detail::MakeBundleContext(sys->GetContext().get());
    auto admin = std::make_shared<cm::ConfigurationAdminImpl>(systemContext);
    auto runtime = std::make_shared<ds::ScrRuntime>(systemContext, libraryLoadOptions);
    {
        std::lock_guard<std::mutex> lock(lifecycleMutex);
        configAdmin = admin;
        scr = runtime;
    }
    // Declarative Services listens before Configuration Admin appears, as with separate bundles.
    runtime->Start();
    admin->Start();
    // Set before the events, so a listener reacting to them already passes the state check in
    // InstallBundles.
    sys->SetState(Bundle::STATE_ACTIVE);
    Bundle system = BundlePrivate::MakeBundle(sys);
    listeners.BundleChanged(BundleEvent(BundleEvent::BUNDLE_STARTED, system));
    listeners.SendFrameworkEvent(
        FrameworkEvent(FrameworkEvent::FRAMEWORK_STARTED, system, "Framework started"));
}

// Begins the shutdown and returns without waiting for it. A call during a stop, or on a framework
// that is not running, has no effect.
void CoreBundleContext::Stop()
{
    auto sys = SystemBundle();
    std::lock_guard<std::mutex> lock(lifecycleMutex);
    if (stopping)
    {
        return;
    }
    if (sys && !IsRunning(sys->GetState()))
    {
        return;
    }
    // With the system bundle gone there is no state to check, so leftover runtime services decide
    // whether a shutdown is still due.
    if (!sys && !scr && !configAdmin)
    {
        return;
    }
    if (stopThread.joinable())
    {
        // The previous stop thread has finished its work; collect it.
        stopThread.join();
    }
    stopping = true;
    // The captured pointer keeps the core alive until Shutdown returns. lifecycleMutex is still
    // held, so stopThreadId is set before Shutdown can get past its first lock of that mutex.
    stopThread = std::thread([self = shared_from_this()] { self->Shutdown(); });
    stopThreadId = stopThread.get_id();
}

// Blocks until the shutdown is complete. On the stop thread it would wait for a flag which that
// same thread has to clear, hence the early return.
void CoreBundleContext::ReleaseFromSystemBundle()
{
    if (std::this_thread::get_id() == stopThreadId)
    {
        // The stop thread itself holds the last system handle; it finishes the shutdown.
        return;
    }
    Stop();
    std::unique_lock<std::mutex> lock(lifecycleMutex);
    stoppedCondition.wait(lock, [this] { return !stopping; });
}

// Moves the pointer out under the lock: one caller gets it, later ones get null, and the runtime
// is then stopped without lifecycleMutex held.
std::shared_ptr<ds::ScrRuntime> CoreBundleContext::TakeScr()
{
    std::lock_guard<std::mutex> lock(lifecycleMutex);
    return std::move(scr);
}

std::shared_ptr<cm::ConfigurationAdminImpl> CoreBundleContext::TakeConfigAdmin()
{
    std::lock_guard<std::mutex> lock(lifecycleMutex);
    return std::move(configAdmin);
}

// Body of the stop thread. If the system bundle is already gone, its state changes and events are
// skipped, but the other bundles and the runtime services still stop.
void CoreBundleContext::Shutdown()
{
    auto sys = SystemBundle();
    Bundle system = BundlePrivate::MakeBundle(sys);
    std::exception_ptr failure;
    if (sys)
    {
        // Held until the STOPPED event is out, so a concurrent Start waits for the whole stop. An
        // exit added in between must unlock it by hand.
        sys->operationMutex.lock();
        sys->SetState(Bundle::STATE_STOPPING);
        listeners.BundleChanged(BundleEvent(BundleEvent::BUNDLE_STOPPING, system));
    }
    // Bundles stop in reverse install order; Declarative Services disposes their components.
    auto all = GetBundles();
    // Ids 0, 1, 2, 3 are visited as 3, 2, 1, 0; the loop skips 0 because the system bundle is
    // handled around it.
    std::sort(all.begin(), all.end(), [](auto const& a, auto const& b) { return a->id > b->id; });
    for (auto const& b : all)
    {
        if (b->id == 0)
        {
            continue;
        }
        try
        {
            b->Stop();
        }
        catch (...)
        {
            listeners.SendFrameworkEvent(
                FrameworkEvent(FrameworkEvent::FRAMEWORK_ERROR, BundlePrivate::MakeBundle(b),
                               "Stopping bundle " + b->symbolicName +
                                   " failed: " + ExceptionText(std::current_exception()),
                               std::current_exception()));
            // The loop goes on after a failure. If several bundles fail, each gets its own event
            // and the final stop event carries the last exception.
            failure = std::current_exception();
        }
    }
    // Then the runtime services, in reverse start order: components first, configurations last.
    if (auto runtime = TakeScr())
    {
        runtime->Stop();
    }
    if (auto admin = TakeConfigAdmin())
    {
        admin->Stop();
    }
    if (sys)
    {
        auto ctx = sys->GetContext();
        services.UnregisterAll(sys.get());
        services.ReleaseAll(sys);
        sys->SetState(Bundle::STATE_RESOLVED);
        listeners.BundleChanged(BundleEvent(BundleEvent::BUNDLE_STOPPED, system));
        if (ctx)
        {
            // Removed after the STOPPED event, so listeners of the system context still receive
            // it.
            listeners.RemoveAllListeners(ctx.get());
            ctx->Invalidate();
        }
        sys->operationMutex.unlock();
    }
    {
        std::lock_guard<std::mutex> lock(lifecycleMutex);
        // Cleared after the state became RESOLVED, because WaitForStop tests both. Changing it
        // under the mutex keeps a waiter from missing the notification.
        stopping = false;
        // Kept without the system bundle: a handle in here would keep the framework alive.
        stopEvent = FrameworkEvent(
            failure ? FrameworkEvent::FRAMEWORK_ERROR : FrameworkEvent::FRAMEWORK_STOPPED, Bundle(),
            failure ? "Framework stopped with errors" : "Framework stopped", failure);
    }
    stoppedCondition.notify_all();
}

// A timeout of 0 waits without limit; with 50 ms, a framework still running by then gives
// FRAMEWORK_WAIT_TIMEDOUT. One that was never started returns at once with FRAMEWORK_STOPPED.
FrameworkEvent CoreBundleContext::WaitForStop(std::chrono::milliseconds const& timeout)
{
    auto sys = SystemBundle();
    Bundle system = BundlePrivate::MakeBundle(sys);
    std::unique_lock<std::mutex> lock(lifecycleMutex);
    // Testing the state as well as the flag makes a call on a running framework wait for a later
    // Stop.
    auto done = [this, &sys] { return !stopping && !(sys && IsRunning(sys->GetState())); };
    if (timeout.count() == 0)
    {
        stoppedCondition.wait(lock, done);
    }
    else if (!stoppedCondition.wait_for(lock, timeout, done))
    {
        return FrameworkEvent(FrameworkEvent::FRAMEWORK_WAIT_TIMEDOUT, system,
                              "Timed out while waiting for the framework to stop");
    }
    if (stopThread.joinable() && stopThread.get_id() != std::this_thread::get_id())
    {
        stopThread.join();
    }
    // The stored event has no bundle, so a copy with the system bundle is built. The original
    // stays, and a repeated call reports the same outcome until another shutdown replaces it.
    if (stopEvent)
    {
        return FrameworkEvent(stopEvent.GetType(), system, stopEvent.GetMessage(),
                              stopEvent.GetThrowable());
    }
    return FrameworkEvent(FrameworkEvent::FRAMEWORK_STOPPED, system, "Framework is not running");
}

} // namespace cppmicroservices
