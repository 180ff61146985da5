#ifndef CPPMICROSERVICES_SRC_COREBUNDLECONTEXT_H
#define CPPMICROSERVICES_SRC_COREBUNDLECONTEXT_H

#include "bundle/FrameworkProperties.h"
#include "service/ServiceListeners.h"
#include "service/ServiceRegistry.h"
#include "util/DiagnosticLog.h"

#include "cppmicroservices/AnyMap.h"
#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/FrameworkFactory.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace cppmicroservices
{

class BundlePrivate;

/// Everything one framework instance owns: bundles, registry and listeners. Owned by the system
/// bundle.
///
/// The system bundle's state changes under lifecycleMutex, and Init, Start and Stop decide by that
/// state alone: none of them waits for a shutdown in progress, and no lock is held while events
/// are delivered, so a listener may call them from any thread.
class CoreBundleContext : public std::enable_shared_from_this<CoreBundleContext>
{
public:
    /// Creates the framework and returns its system bundle. Throws BadAnyCastException when the
    /// configured org.cppmicroservices.framework.log is not a bool.
    static std::shared_ptr<BundlePrivate> Create(FrameworkConfiguration const& configuration,
                                                 std::ostream* logger);

    CoreBundleContext(FrameworkConfiguration const& configuration, std::ostream* logger,
                      long instanceNumber);
    ~CoreBundleContext();

    CoreBundleContext(CoreBundleContext const&) = delete;
    CoreBundleContext& operator=(CoreBundleContext const&) = delete;

    FrameworkProperties properties;
    DiagnosticLog const diag;
    /// dlopen flags for bundle libraries, settled at each Init.
    std::atomic<int> libraryLoadOptions;
    ServiceListeners listeners;
    ServiceRegistry services;

    /// A handle of the system bundle; null once the framework is gone.
    std::shared_ptr<BundlePrivate> SystemBundle() const;
    std::shared_ptr<BundlePrivate> GetBundle(long id) const;
    std::vector<std::shared_ptr<BundlePrivate>> GetBundles() const;
    std::vector<std::shared_ptr<BundlePrivate>> GetBundles(std::string const& location) const;
    std::vector<Bundle> InstallBundles(std::string const& location, AnyMap const& manifests);
    void RemoveBundle(long id);
    /// Bundles of that symbolic name, the system bundle among them.
    std::vector<std::shared_ptr<BundlePrivate>> GetBundlesNamed(std::string const& name) const;

    /// INSTALLED or RESOLVED: initialises (installing the bundles the program carries); STARTING
    /// or ACTIVE: returns; STOPPING: throws std::runtime_error at once.
    void Init();
    /// As Init, then STARTING becomes ACTIVE.
    void Start();
    /// Shuts down on a framework thread (on the caller's when no thread can be had); WaitForStop
    /// (or destruction) joins it.
    void Stop();
    /// Calls the configured shutdown function on the caller's thread, unless it timed out.
    FrameworkEvent WaitForStop(std::chrono::milliseconds const& timeout);
    bool IsActive() const;
    /// Called when the last handle of the system bundle goes away: stops a framework that still
    /// runs, then calls the configured shutdown function.
    void ReleaseFromSystemBundle();

    void SendFrameworkEvent(FrameworkEvent::Type type, std::string const& message,
                            std::exception_ptr e = nullptr);

private:
    void Shutdown();
    void JoinStopThread();
    void CallShutdownFunction() const noexcept;
    void InstallExecutableBundles();
    void LogInstalledBundles() const;

    // Per process, one for each framework made: part of the uuid.
    long const instanceNumber;
    // Guarded by lifecycleMutex.
    unsigned long initCount = 0;

    /// Owns the system bundle for all its handles; see Create.
    struct HandleOwner
    {
        explicit HandleOwner(std::shared_ptr<BundlePrivate> s) : system(std::move(s)) {}
        ~HandleOwner();
        std::shared_ptr<BundlePrivate> const system;
    };

    // Handles made from it share the HandleOwner.
    std::weak_ptr<BundlePrivate> systemBundle;
    // The system bundle while its last handle's owner stops the framework.
    mutable std::mutex releaseMutex;
    std::shared_ptr<BundlePrivate> releasingSystem;

    mutable std::mutex bundlesMutex;
    std::unordered_map<long, std::shared_ptr<BundlePrivate>> bundles;
    // The same bundles by the hash of their location and of their symbolic name: an install
    // looks up its location and its names without a walk of every bundle, and an uninstall
    // takes out two entries that own no string.
    using BundleIndex = std::unordered_multimap<std::size_t, std::shared_ptr<BundlePrivate>>;
    BundleIndex byLocation;
    BundleIndex bySymbolicName;
    long nextBundleId = 1;
    std::mutex installMutex;

    std::mutex lifecycleMutex;
    std::condition_variable stoppedCondition;
    bool stopping = false;
    std::thread stopThread;
    std::thread::id stopThreadId;
    FrameworkEvent stopEvent;
};

} // namespace cppmicroservices

#endif
