#include "bundle/CoreBundleContext.h"

#include "archive/BundleInstaller.h"
#include "bundle/BundleContextPrivate.h"
#include "bundle/BundlePrivate.h"
#include "bundle/ExecutableBundles.h"
#include "util/ExceptionText.h"

#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/BundleEvent.h"
#include "cppmicroservices/Constants.h"

#include <dlfcn.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace cppmicroservices
{

namespace
{
bool IsRunning(Bundle::State s)
{
    return s == Bundle::STATE_STARTING || s == Bundle::STATE_ACTIVE || s == Bundle::STATE_STOPPING;
}

// What Init and Start answer in a state they cannot leave from, STOPPING above all: at once,
// never waiting for the shutdown, whose listeners may be waiting for the caller.
[[noreturn]] void ThrowIllegalState(Bundle::State s)
{
    throw std::runtime_error("INTERNAL ERROR, Illegal state, " +
                             std::to_string(static_cast<uint32_t>(s)));
}

// Whether the framework is to be initialised, decided by its state.
bool NeedsInit(Bundle::State s)
{
    switch (s)
    {
    case Bundle::STATE_INSTALLED:
    // Shutdown ends in RESOLVED, so a stopped framework can be initialised again.
    case Bundle::STATE_RESOLVED:
        return true;
    case Bundle::STATE_STARTING:
    case Bundle::STATE_ACTIVE:
        return false;
    default:
        ThrowIllegalState(s);
    }
}
} // namespace

std::shared_ptr<BundlePrivate>
CoreBundleContext::Create(FrameworkConfiguration const& configuration, std::ostream* logger)
{
    // Every call counts, also one that fails: the uuid tells framework instances apart.
    static std::atomic<long> instances{0};
    long const instanceNumber = instances++;
    auto core = std::make_shared<CoreBundleContext>(configuration, logger, instanceNumber);
    AnyMap headers(AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS);
    headers[Constants::BUNDLE_SYMBOLICNAME] = Constants::SYSTEM_BUNDLE_SYMBOLICNAME;
    headers[Constants::BUNDLE_VERSION] = std::string(FrameworkVersion);
    headers[Constants::BUNDLE_NAME] = std::string("System Bundle");
    headers[Constants::BUNDLE_VENDOR] = std::string("C++ Micro Services");
    headers[Constants::BUNDLE_DESCRIPTION] = std::string("C++ Micro Services System Bundle");
    headers[Constants::BUNDLE_MANIFESTVERSION] = std::string("2");
    auto system = std::make_shared<BundlePrivate>(core, 0, Constants::SYSTEM_BUNDLE_LOCATION,
                                                  Constants::SYSTEM_BUNDLE_SYMBOLICNAME, headers,
                                                  BundleVersion(std::string(FrameworkVersion)));
    system->ownedCore = core;
    // Handles of the system bundle share one owner, which stops a running framework when the
    // last of them goes, while the system bundle is still whole.
    auto owner = std::make_shared<HandleOwner>(system);
    std::shared_ptr<BundlePrivate> handle(owner, system.get());
    core->systemBundle = handle;
    return handle;
}

CoreBundleContext::HandleOwner::~HandleOwner()
{
    auto core = system->ownedCore;
    {
        std::lock_guard<std::mutex> lock(core->releaseMutex);
        // The core's weak reference has already expired when this destructor runs. Publishing the
        // bundle here lets SystemBundle still return it until the shutdown is over.
        core->releasingSystem = system;
    }
    core->ReleaseFromSystemBundle();
    std::lock_guard<std::mutex> lock(core->releaseMutex);
    // Otherwise the core and the system bundle would own each other. The system member still holds
    // the bundle, so nothing is destroyed under the lock.
    core->releasingSystem.reset();
}

CoreBundleContext::CoreBundleContext(FrameworkConfiguration const& configuration, std::ostream* l,
                                     long instance)
    : properties(configuration), diag(properties.LogEnabled(), l),
      libraryLoadOptions(RTLD_LAZY | RTLD_LOCAL), listeners(diag, *this), services(this),
      instanceNumber(instance)
{
    CPPMICROSERVICES_DIAG(diag, "created");
}

CoreBundleContext::~CoreBundleContext()
{
    JoinStopThread();
    decltype(bundles) remaining;
    {
        std::lock_guard<std::mutex> lock(bundlesMutex);
        remaining.swap(bundles);
        byLocation.clear();
        bySymbolicName.clear();
    }
    remaining.clear();
}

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

// While handles exist the weak reference answers, and during the release of the last one
// releasingSystem does; after that the result is null. The result counts as a handle, so dropping
// it can itself run the stop. It must not be dropped with lifecycleMutex held, because that stop
// locks the same mutex.
std::shared_ptr<BundlePrivate> CoreBundleContext::SystemBundle() const
{
    if (auto handle = systemBundle.lock())
    {
        return handle;
    }
    std::lock_guard<std::mutex> lock(releaseMutex);
    return releasingSystem;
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

std::vector<std::shared_ptr<BundlePrivate>> CoreBundleContext::GetBundles() const
{
    std::vector<std::shared_ptr<BundlePrivate>> result;
    if (auto sys = SystemBundle())
    {
        result.push_back(sys);
    }
    {
        std::lock_guard<std::mutex> lock(bundlesMutex);
        result.reserve(result.size() + bundles.size());
        for (auto const& kv : bundles)
        {
            result.push_back(kv.second);
        }
    }
    // In install order, the system bundle first.
    std::sort(result.begin(), result.end(),
              [](auto const& a, auto const& b) { return a->id < b->id; });
    return result;
}

namespace
{
using BundleIndex = std::unordered_multimap<std::size_t, std::shared_ptr<BundlePrivate>>;

std::size_t HashOf(std::string const& value)
{
    return std::hash<std::string>()(value);
}

// The system bundle, if its `member` is `value`, then the others listed under it in install order.
template <class Member>
std::vector<std::shared_ptr<BundlePrivate>> Listed(std::shared_ptr<BundlePrivate> system,
                                                   Member member, std::string const& value,
                                                   BundleIndex const& index)
{
    std::vector<std::shared_ptr<BundlePrivate>> result;
    if (system && (*system).*member == value)
    {
        result.push_back(std::move(system));
    }
    auto const first = result.size();
    auto const [begin, end] = index.equal_range(HashOf(value));
    for (auto it = begin; it != end; ++it)
    {
        if ((*it->second).*member == value)
        {
            result.push_back(it->second);
        }
    }
    std::sort(result.begin() + static_cast<std::ptrdiff_t>(first), result.end(),
              [](auto const& a, auto const& b) { return a->id < b->id; });
    return result;
}

void Unlist(BundleIndex& index, std::string const& value, long id)
{
    auto const [begin, end] = index.equal_range(HashOf(value));
    for (auto it = begin; it != end; ++it)
    {
        if (it->second->id == id)
        {
            index.erase(it);
            return;
        }
    }
}
} // namespace

std::vector<std::shared_ptr<BundlePrivate>>
CoreBundleContext::GetBundles(std::string const& location) const
{
    auto system = SystemBundle();
    std::lock_guard<std::mutex> lock(bundlesMutex);
    return Listed(std::move(system), &BundlePrivate::location, location, byLocation);
}

std::vector<std::shared_ptr<BundlePrivate>>
CoreBundleContext::GetBundlesNamed(std::string const& name) const
{
    auto system = SystemBundle();
    std::lock_guard<std::mutex> lock(bundlesMutex);
    return Listed(std::move(system), &BundlePrivate::symbolicName, name, bySymbolicName);
}

void CoreBundleContext::RemoveBundle(long id)
{
    std::shared_ptr<BundlePrivate> removed;
    std::lock_guard<std::mutex> lock(bundlesMutex);
    auto it = bundles.find(id);
    if (it == bundles.end())
    {
        return;
    }
    removed = std::move(it->second);
    bundles.erase(it);
    Unlist(byLocation, removed->location, id);
    Unlist(bySymbolicName, removed->symbolicName, id);
}

std::vector<Bundle> CoreBundleContext::InstallBundles(std::string const& location,
                                                      AnyMap const& manifests)
{
    if (!IsActive())
    {
        auto sys = SystemBundle();
        if (!sys || sys->GetState() != Bundle::STATE_STARTING)
        {
            throw std::logic_error("The framework is not active: cannot install " + location);
        }
    }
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
            archived.push_back(ArchivedBundle{kv.first, *m, nullptr});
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
        // Read as the library reads it, so that lenient versions such as "1.0.0-x" install.
        BundleVersion const version = [&]
        {
            auto v = a.manifest.find(Constants::BUNDLE_VERSION);
            if (v == a.manifest.end())
            {
                return BundleVersion(0, 0, 0);
            }
            if (v->second.Type() != typeid(std::string))
            {
                throw std::runtime_error(prefix + "The Json value for " +
                                         Constants::BUNDLE_VERSION + " for bundle " + a.directory +
                                         " is not valid: it is not a string");
            }
            try
            {
                return BundleVersion(any_cast<std::string>(v->second));
            }
            catch (std::exception const& e)
            {
                throw std::runtime_error(prefix + "The Json value for " +
                                         Constants::BUNDLE_VERSION + " for bundle " + a.directory +
                                         " is not valid: " + e.what());
            }
        }();
        for (auto const& b : GetBundlesNamed(a.directory))
        {
            // An undefined version ("") equals only another undefined one.
            bool const sameVersion =
                b->version.IsUndefined() ? version.IsUndefined() : b->version == version;
            if (b->symbolicName == a.directory && sameVersion)
            {
                throw std::runtime_error(
                    prefix + "a bundle with same symbolic name and version is already installed (" +
                    a.directory + ", " + version.ToString() + ")");
            }
        }
        versions.push_back(version);
    }

    std::vector<std::shared_ptr<BundlePrivate>> created;
    {
        std::lock_guard<std::mutex> lock(bundlesMutex);
        try
        {
            for (std::size_t i = 0; i < archived.size(); ++i)
            {
                // The manifests were read for these bundles alone: they move in.
                auto b = std::make_shared<BundlePrivate>(
                    weak_from_this(), nextBundleId++, location, std::move(archived[i].directory),
                    std::move(archived[i].manifest), std::move(versions[i]),
                    std::move(archived[i].resources));
                created.push_back(b);
                bundles.emplace(b->id, b);
                byLocation.emplace(HashOf(b->location), b);
                bySymbolicName.emplace(HashOf(b->symbolicName), b);
            }
        }
        catch (...)
        {
            // None of the file's bundles stays installed.
            for (auto const& b : created)
            {
                bundles.erase(b->id);
                Unlist(byLocation, b->location, b->id);
                Unlist(bySymbolicName, b->symbolicName, b->id);
            }
            throw;
        }
    }
    std::vector<Bundle> result;
    for (auto const& b : created)
    {
        Bundle handle = BundlePrivate::MakeBundle(b);
        listeners.BundleChanged(BundleEvent(BundleEvent::BUNDLE_INSTALLED, handle));
        result.push_back(handle);
    }
    return result;
}

bool CoreBundleContext::IsActive() const
{
    auto sys = SystemBundle();
    return sys && sys->GetState() == Bundle::STATE_ACTIVE;
}

void CoreBundleContext::SendFrameworkEvent(FrameworkEvent::Type type, std::string const& message,
                                           std::exception_ptr e)
{
    listeners.SendFrameworkEvent(
        FrameworkEvent(type, BundlePrivate::MakeBundle(SystemBundle()), message, e));
}

void CoreBundleContext::Init()
{
    auto sys = SystemBundle();
    if (!sys)
    {
        throw std::runtime_error("The framework is gone");
    }
    {
        std::lock_guard<std::mutex> lock(lifecycleMutex);
        if (!NeedsInit(sys->GetState()))
        {
            return;
        }
        CPPMICROSERVICES_DIAG(diag, "initializing");
        // Functions of another type fail here, before anything changed, not when first used.
        properties.BundleValidation();
        properties.ShutdownFunction();
        libraryLoadOptions = properties.Init(instanceNumber, ++initCount);
        sys->Touch();
        sys->NewContext();
        sys->SetState(Bundle::STATE_STARTING);
    }
    // A bundle of the program that cannot be installed fails this Init, which leaves the
    // framework initialised all the same, as the library does: a Start after it starts the
    // framework without that bundle.
    InstallExecutableBundles();
    CPPMICROSERVICES_DIAG(diag, "inited");
    LogInstalledBundles();
    CPPMICROSERVICES_DIAG(diag, "Library Load Options = " + std::to_string(libraryLoadOptions));
}

void CoreBundleContext::InstallExecutableBundles()
{
    // Once installed, the same location yields the bundles already there.
    if (ExecutableCarriesBundles())
    {
        // The empty manifest map makes InstallBundles read the manifests from the executable
        // itself.
        InstallBundles(ExecutablePath(), AnyMap(AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS));
    }
}

void CoreBundleContext::LogInstalledBundles() const
{
    if (!diag.Enabled())
    {
        return;
    }
    std::ostringstream text;
    text << "Installed bundles:";
    for (auto const& b : GetBundles())
    {
        text << " #" << b->id << " " << b->symbolicName << ":" << b->version.ToString()
             << " location:" << b->location;
    }
    CPPMICROSERVICES_DIAG(diag, text.str());
}

void CoreBundleContext::Start()
{
    Init();
    auto sys = SystemBundle();
    {
        std::lock_guard<std::mutex> lock(lifecycleMutex);
        auto const state = sys->GetState();
        if (state == Bundle::STATE_ACTIVE)
        {
            // Started meanwhile by another caller, who sent the events.
            return;
        }
        if (state != Bundle::STATE_STARTING)
        {
            ThrowIllegalState(state);
        }
        sys->SetState(Bundle::STATE_ACTIVE);
    }
    // Told by a framework event only: the library sends no bundle event for the system bundle's
    // start.
    listeners.SendFrameworkEvent(FrameworkEvent(
        FrameworkEvent::FRAMEWORK_STARTED, BundlePrivate::MakeBundle(sys), "Framework started"));
}

// Requests a stop and normally returns before it is done; WaitForStop waits for the end. A call
// during a stop, or when the framework is not running, does nothing.
void CoreBundleContext::Stop()
{
    // Declared before the lock so that it is destroyed after it: if this is the last handle, its
    // destruction takes lifecycleMutex.
    auto sys = SystemBundle();
    std::unique_lock<std::mutex> lock(lifecycleMutex);
    if (stopping)
    {
        return;
    }
    if (!sys || !IsRunning(sys->GetState()))
    {
        return;
    }
    if (stopThread.joinable())
    {
        // The previous stop thread has finished its work; collect it.
        stopThread.join();
    }
    // Set before the thread exists, while the state still says STARTING or ACTIVE.
    // ReleaseFromSystemBundle looks at this flag alone, so it waits even if the new thread has not
    // run yet.
    stopping = true;
    try
    {
        stopThread = std::thread([self = shared_from_this()] { self->Shutdown(); });
        // Recorded with lifecycleMutex held. Shutdown needs that mutex to set STOPPING, so it gets
        // no further before ReleaseFromSystemBundle can recognise its thread.
        stopThreadId = stopThread.get_id();
    }
    catch (std::system_error const&)
    {
        // No thread to be had: stop on this one, so that nobody waits for a stop that never comes.
        stopThreadId = std::thread::id();
        // Shutdown locks this mutex itself, and listeners of the warning may too. The stopping
        // flag stays true, so no other thread begins a second shutdown.
        lock.unlock();
        try
        {
            SendFrameworkEvent(FrameworkEvent::FRAMEWORK_WARNING,
                               "No thread for the framework's stop (" +
                                   ExceptionText(std::current_exception()) +
                                   "): stopping on the calling thread",
                               std::current_exception());
        }
        catch (...)
        {
            // The stop itself matters more than its report.
        }
        Shutdown();
    }
}

void CoreBundleContext::ReleaseFromSystemBundle()
{
    if (std::this_thread::get_id() == stopThreadId)
    {
        // The stop thread itself holds the last system handle; it finishes the shutdown.
        return;
    }
    Stop();
    {
        std::unique_lock<std::mutex> lock(lifecycleMutex);
        stoppedCondition.wait(lock, [this] { return !stopping; });
    }
    CallShutdownFunction();
}

void CoreBundleContext::CallShutdownFunction() const noexcept
{
    // Checked at Init; a framework never initialised may hold another type, and then has none.
    std::function<void()> shutdown;
    try
    {
        shutdown = properties.ShutdownFunction();
    }
    catch (BadAnyCastException const&)
    {
        return;
    }
    if (shutdown)
    {
        // It must not throw: this function is noexcept, as the library's call is.
        shutdown();
    }
}

void CoreBundleContext::Shutdown()
{
    auto sys = SystemBundle();
    std::exception_ptr failure;
    // Every step is tried whatever an earlier one threw (no memory left, above all), so that the
    // framework always ends stopped and whoever waits for it wakes.
    auto const attempt = [&failure](auto&& step)
    {
        try
        {
            step();
        }
        catch (...)
        {
            failure = std::current_exception();
        }
    };
    if (sys)
    {
        {
            std::lock_guard<std::mutex> lock(lifecycleMutex);
            sys->SetState(Bundle::STATE_STOPPING);
        }
        attempt(
            [&]
            {
                listeners.BundleChanged(
                    BundleEvent(BundleEvent::BUNDLE_STOPPING, BundlePrivate::MakeBundle(sys)));
            });
    }
    // Bundles stop in reverse install order.
    std::vector<std::shared_ptr<BundlePrivate>> all;
    attempt(
        [&]
        {
            all = GetBundles();
            std::sort(all.begin(), all.end(),
                      [](auto const& a, auto const& b) { return a->id > b->id; });
        });
    for (auto const& b : all)
    {
        if (b->id == 0)
        {
            continue;
        }
        attempt(
            [&]
            {
                try
                {
                    b->Stop();
                }
                catch (...)
                {
                    failure = std::current_exception();
                    listeners.SendFrameworkEvent(FrameworkEvent(
                        FrameworkEvent::FRAMEWORK_ERROR, BundlePrivate::MakeBundle(b),
                        "Stopping bundle " + b->symbolicName +
                            " failed: " + ExceptionText(std::current_exception()),
                        std::current_exception()));
                }
            });
    }
    if (sys)
    {
        // The system bundle's context goes with its listeners, before the state says RESOLVED:
        // whoever starts the framework again gets a context of its own.
        attempt(
            [&]
            {
                if (auto ctx = sys->GetContext())
                {
                    listeners.RemoveAllListeners(ctx.get());
                    ctx->Invalidate();
                }
            });
        attempt([&] { services.ReleaseAll(sys); });
        attempt([&] { services.Clear(); });
    }
    // A stopped framework leaves its bundles installed, to be resolved again by their next start.
    for (auto const& b : all)
    {
        if (b->id != 0 && b->GetState() == Bundle::STATE_RESOLVED)
        {
            b->SetState(Bundle::STATE_INSTALLED);
        }
    }
    attempt([&] { CPPMICROSERVICES_DIAG(diag, "uninit"); });
    // Kept without the system bundle: a handle in here would keep the framework alive. Without
    // memory for it, WaitForStop reports the stop as an error with no text.
    FrameworkEvent stopped;
    attempt(
        [&]
        {
            stopped = FrameworkEvent(
                failure ? FrameworkEvent::FRAMEWORK_ERROR : FrameworkEvent::FRAMEWORK_STOPPED,
                Bundle(), failure ? "Framework stopped with errors" : "Framework stopped", failure);
        });
    {
        std::lock_guard<std::mutex> lock(lifecycleMutex);
        if (sys)
        {
            sys->SetState(Bundle::STATE_RESOLVED);
        }
        stopping = false;
        stopEvent = std::move(stopped);
    }
    stoppedCondition.notify_all();
}

FrameworkEvent CoreBundleContext::WaitForStop(std::chrono::milliseconds const& timeout)
{
    auto sys = SystemBundle();
    Bundle system = BundlePrivate::MakeBundle(sys);
    std::unique_lock<std::mutex> lock(lifecycleMutex);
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
    FrameworkEvent stopped =
        stopEvent ? FrameworkEvent(stopEvent.GetType(), system, stopEvent.GetMessage(),
                                   stopEvent.GetThrowable())
                  // Never initialised, so never stopped either: the library's answer.
                  : FrameworkEvent(FrameworkEvent::FRAMEWORK_ERROR, system, std::string());
    lock.unlock();
    CallShutdownFunction();
    return stopped;
}

} // namespace cppmicroservices
