#ifndef CPPMICROSERVICES_SRC_BUNDLEPRIVATE_H
#define CPPMICROSERVICES_SRC_BUNDLEPRIVATE_H

#include "cppmicroservices/AnyMap.h"
#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/BundleVersion.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace cppmicroservices
{

struct BundleArchive;
class BundleContextPrivate;
class CoreBundleContext;
class ServiceRegistrationBasePrivate;
struct BundleActivator;

/// One installed bundle. Start/Stop/Uninstall are serialised per bundle by a recursive lock, so
/// that a listener reacting on the same thread does not deadlock.
class BundlePrivate : public std::enable_shared_from_this<BundlePrivate>
{
public:
    BundlePrivate(std::weak_ptr<CoreBundleContext> core, long id, std::string location,
                  std::string symbolicName, AnyMap headers, BundleVersion version,
                  std::shared_ptr<BundleArchive const> resources = nullptr);
    ~BundlePrivate();

    static Bundle MakeBundle(std::shared_ptr<BundlePrivate> const& d);
    static std::shared_ptr<BundlePrivate> const& Get(Bundle const& b);

    Bundle::State GetState() const { return static_cast<Bundle::State>(state.load()); }
    void SetState(Bundle::State s) { state.store(s); }

    Bundle::TimeStamp GetLastModified() const
    {
        return Bundle::TimeStamp(Bundle::TimeStamp::duration(lastModified.load()));
    }

    /// The current context if the bundle is starting, active or stopping; null otherwise.
    std::shared_ptr<BundleContextPrivate> GetContext() const;
    std::shared_ptr<BundleContextPrivate> NewContext();
    void InvalidateContext();

    void Start();
    void Stop();
    void Uninstall();

    /// Now is when the bundle was last modified: its install or uninstall (the system bundle:
    /// each Init of the framework).
    void Touch();

    /// The framework of this bundle; throws std::logic_error once it is gone.
    std::shared_ptr<CoreBundleContext> LockCore() const;

    /// The services this bundle uses, noted by the registrations as uses come and go, so that a
    /// stop gives back its own uses without a walk of every registration. UsedServices lists
    /// them in registration order.
    void NoteUse(std::shared_ptr<ServiceRegistrationBasePrivate> const& reg);
    void ForgetUse(ServiceRegistrationBasePrivate const* reg);
    std::vector<std::shared_ptr<ServiceRegistrationBasePrivate>> UsedServices() const;

    std::weak_ptr<CoreBundleContext> const coreCtx;
    /// Set for the system bundle only: it owns its framework. Stopping the framework when its last
    /// handle goes is the job of CoreBundleContext's HandleOwner.
    std::shared_ptr<CoreBundleContext> ownedCore;
    long const id;
    std::string const location;
    std::string const symbolicName;
    AnyMap const headers;
    BundleVersion const version;
    /// The bundle's part of its file's archive; null for the system bundle and for bundles
    /// installed from given manifests.
    std::shared_ptr<BundleArchive const> const resources;

    std::recursive_mutex operationMutex;

private:
    /// The current state; throws std::logic_error if the bundle is uninstalled.
    Bundle::State StateUnlessUninstalled() const;
    void StartActivator(std::shared_ptr<CoreBundleContext> const& core,
                        std::shared_ptr<BundleContextPrivate> const& ctx);
    /// Asks the configured bundle validation function before the library is loaded; a refusal
    /// or an exception (also told as a FRAMEWORK_WARNING) throws SecurityException.
    void Validate(std::shared_ptr<CoreBundleContext> const& core);
    /// Throws what Start reports for a failure of the activator or of the library load.
    [[noreturn]] void RethrowStartFailure(std::exception_ptr failure);
    void StopActivator(std::shared_ptr<BundleContextPrivate> const& ctx);
    void ReleaseResources(std::shared_ptr<CoreBundleContext> const& core,
                          std::shared_ptr<BundleContextPrivate> const& ctx);

    std::atomic<uint32_t> state;
    /// Since the clock's epoch: set when installed and when uninstalled.
    std::atomic<Bundle::TimeStamp::rep> lastModified;
    mutable std::mutex mutex;
    std::shared_ptr<BundleContextPrivate> context;
    void* activatorLibrary = nullptr; // loaded for the process (bundlelibraries)
    BundleActivator* activator = nullptr;
    void (*destroyActivator)(BundleActivator*) = nullptr;

    // Taken inside a registration's lock, never the other way round.
    mutable std::mutex usesMutex;
    std::unordered_map<ServiceRegistrationBasePrivate const*,
                       std::weak_ptr<ServiceRegistrationBasePrivate>>
        usedServices;
};

} // namespace cppmicroservices

#endif
