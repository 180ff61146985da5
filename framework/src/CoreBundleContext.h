#ifndef CPPMICROSERVICES_SRC_COREBUNDLECONTEXT_H
#define CPPMICROSERVICES_SRC_COREBUNDLECONTEXT_H

#include "ServiceListeners.h"
#include "ServiceRegistry.h"

#include "cppmicroservices/AnyMap.h"
#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/FrameworkFactory.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace cppmicroservices
{

class BundlePrivate;

namespace ds
{
class ScrRuntime;
}
namespace cm
{
class ConfigurationAdminImpl;
}

/// Everything one framework instance owns: bundles, registry, listeners, and the built-in
/// Declarative Services runtime and Configuration Admin. Owned by the system bundle.
class CoreBundleContext : public std::enable_shared_from_this<CoreBundleContext>
{
public:
    /// Creates the framework and returns its system bundle.
    static std::shared_ptr<BundlePrivate> Create(FrameworkConfiguration const& configuration,
                                                 std::ostream* logger);

    CoreBundleContext(FrameworkConfiguration const& configuration, std::ostream* logger);
    ~CoreBundleContext();

    CoreBundleContext(CoreBundleContext const&) = delete;
    CoreBundleContext& operator=(CoreBundleContext const&) = delete;

    FrameworkConfiguration const properties;
    std::ostream* const logger;
    int const libraryLoadOptions;
    ServiceListeners listeners;
    ServiceRegistry services;

    std::shared_ptr<BundlePrivate> SystemBundle() const;
    std::shared_ptr<BundlePrivate> GetBundle(long id) const;
    std::vector<std::shared_ptr<BundlePrivate>> GetBundles() const;
    std::vector<std::shared_ptr<BundlePrivate>> GetBundles(std::string const& location) const;
    std::vector<Bundle> InstallBundles(std::string const& location, AnyMap const& manifests);
    void RemoveBundle(long id);

    void Init();
    void Start();
    /// Shuts down on a framework thread; WaitForStop (or destruction) joins it.
    void Stop();
    FrameworkEvent WaitForStop(std::chrono::milliseconds const& timeout);
    bool IsActive() const;
    /// Called when the system bundle object goes away: stops a framework that still runs.
    void ReleaseFromSystemBundle();

    void SendFrameworkEvent(FrameworkEvent::Type type, std::string const& message,
                            std::exception_ptr e = nullptr);

private:
    void Shutdown();
    std::shared_ptr<ds::ScrRuntime> TakeScr();
    std::shared_ptr<cm::ConfigurationAdminImpl> TakeConfigAdmin();
    void JoinStopThread();

    std::weak_ptr<BundlePrivate> systemBundle;

    mutable std::mutex bundlesMutex;
    std::map<long, std::shared_ptr<BundlePrivate>> bundles;
    long nextBundleId = 1;
    std::mutex installMutex;

    std::mutex lifecycleMutex;
    std::condition_variable stoppedCondition;
    bool stopping = false;
    std::thread stopThread;
    std::thread::id stopThreadId;
    FrameworkEvent stopEvent;

    std::shared_ptr<cm::ConfigurationAdminImpl> configAdmin;
    std::shared_ptr<ds::ScrRuntime> scr;
};

} // namespace cppmicroservices

#endif
