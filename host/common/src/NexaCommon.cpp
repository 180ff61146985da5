/*
 * Plays the host's common library: most calls are first journaled and run through the scenario's
 * hooks by standin::enter, then answer with the scripted result or the plain host's default.
 * Little is kept between calls: the realm name flows into the builder, the storage folders are
 * cached, and a configuration taken over is held until it is replaced or the instance goes.
 * Milestones such as joining a realm or becoming ready are also reported to the observer of the
 * run. The instance's mutex covers its own state only and is not held while hooks or observers
 * run.
 */
#include "nexa/rcf/common/NexaCommon.h"

#include "hoststub/StandIn.h"

#include "RealmLock.h"
#include "Render.h"
#include "SPFState.h"
#include "ShutdownSlot.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace nexa::rcf::common
{

namespace standin = hoststub::standin;
namespace render = hoststub::render;
using agent::spf::frameworksetup::SPFConfiguration;
using agent::spf::frameworksetup::SPFConfigurationBuilder;

namespace
{

// Ids start at 1 and are not reused, so the shared shutdown slot can tell one instance's handle
// from another's.
std::uint64_t nextInstanceId()
{
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1);
}

} // namespace

// The scenario decides what each call answers; the instance keeps only what later calls read.
struct NexaCommon::Impl
{
    explicit Impl(cppmicroservices::BundleContext bundleContext) : context(std::move(bundleContext))
    {
    }

    const std::uint64_t id = nextInstanceId();
    cppmicroservices::BundleContext context;

    // Guards the fields below; id and context above are set at construction. Mutable because
    // getFolderLocations is const yet fills the cache.
    mutable std::mutex mutex;
    std::string realm;
    // Made from the scenario's root at getFolderLocations, and remade only when that root has
    // changed since: a root set after construction counts, and a reference handed out stays good
    // for as long as the root does.
    std::optional<agent::utils::FolderLocations> folders;
    std::u16string foldersRoot;
    bool foldersFlag = false;
    std::shared_ptr<const SPFConfiguration::State> configuration;
    hoststub::RealmLock lock;
};

NexaCommon::NexaCommon(cppmicroservices::BundleContext context)
{
    // Comes before the state is made: if a scripted error is thrown here, construction fails and
    // the destructor never runs, so no destructor entry follows.
    standin::enter(hoststub::HostCall::NexaCommonConstructor);
    hoststub::standin::QuietScope quiet;
    m_impl = std::make_unique<Impl>(std::move(context));
}

NexaCommon::~NexaCommon()
{
    standin::leave(hoststub::HostCall::NexaCommonDestructor);
    // Must come before the reset below, as it needs the id stored in the instance's state.
    hoststub::detail::giveUpHandle(m_impl->id);
    standin::notify(hoststub::event::CommonReleased{});
    // What the instance holds was never handed out: it goes without journal entries.
    standin::QuietScope quiet;
    m_impl.reset();
}

// True means the realm is free and this instance now has it; false means it could not be acquired,
// which is also reported as RealmHeld. The report goes out after the mutex is released, so an
// observer may call back into this object.
bool NexaCommon::checkForConflictingNexa(const std::string& realmId)
{
    standin::enter(hoststub::HostCall::CheckForConflictingNexa, {realmId});
    bool free = false;
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        free = m_impl->lock.acquire(realmId);
    }
    if (!free)
    {
        standin::notify(hoststub::event::RealmHeld{realmId});
    }
    return free;
}

void NexaCommon::configureRealmID(const std::string& realmId, ConfigAdminPtr configAdmin)
{
    standin::enter(hoststub::HostCall::ConfigureRealmID, {realmId, render::admin(configAdmin)});
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        // Read later by getSPFConfigurationBuilder. A builder obtained before this call carries
        // the earlier name, empty at first, because the name is copied.
        m_impl->realm = realmId;
    }
    standin::notify(hoststub::event::RealmJoined{realmId});
}

NexaCommon::StorageRootResult NexaCommon::configureStorageRoots(const std::string& realmId,
                                                                ConfigAdminPtr configAdmin)
{
    standin::enter(hoststub::HostCall::ConfigureStorageRoots,
                   {realmId, render::admin(configAdmin)});
    // Without a scripted result the answer is the enumerator with value 0. A scripted number is
    // cast unchecked.
    return static_cast<StorageRootResult>(
        standin::result(hoststub::HostCall::ConfigureStorageRoots).value_or(0));
}

NexaCommon::CoreServicesResult
NexaCommon::waitForInProcessDiscoveryAndRegisterAgent(ConfigAdminPtr configAdmin)
{
    standin::enter(hoststub::HostCall::WaitForInProcessDiscoveryAndRegisterAgent,
                   {render::admin(configAdmin)});
    return static_cast<CoreServicesResult>(
        standin::result(hoststub::HostCall::WaitForInProcessDiscoveryAndRegisterAgent).value_or(0));
}

// Takes the steps of enter one by one because delivery must wait until the handle is published. A
// hold or scripted error therefore strikes while the new handle is still unknown to the library,
// and an empty handle is refused after the call is journaled.
void NexaCommon::exposeShutdownInterface(const std::shared_ptr<nexa::Shutdown>& shutdown)
{
    const auto call = hoststub::HostCall::ExposeShutdownInterface;
    if (standin::recording())
    {
        standin::record(call);
    }
    standin::pauseIfHeld(call);
    standin::throwIfAsked(call);
    if (!shutdown)
    {
        throw std::invalid_argument(std::string(hoststub::nameOf(call)) +
                                    ": the shutdown handle is empty");
    }
    hoststub::detail::publishHandle(m_impl->id, shutdown);
    standin::notify(hoststub::event::ShutdownInterfaceExposed{});
    // A request scripted for this call goes to the handle just published.
    standin::deliverIfAsked(call);
}

bool NexaCommon::waitForServiceDependencies(const cppmicroservices::AnyMap& properties)
{
    standin::enter(hoststub::HostCall::WaitForServiceDependencies,
                   {render::properties(properties)});
    return standin::boolResult(hoststub::HostCall::WaitForServiceDependencies);
}

bool NexaCommon::waitForConfigurations(const cppmicroservices::AnyMap& properties,
                                       ConfigAdminPtr configAdmin)
{
    standin::enter(hoststub::HostCall::WaitForConfigurations,
                   {render::properties(properties), render::admin(configAdmin)});
    return standin::boolResult(hoststub::HostCall::WaitForConfigurations);
}

// Returns a reference into the cache. If the root text or its flag differs from the last call, the
// folders are rebuilt and earlier references become invalid; with both unchanged, the same object
// comes back.
const agent::utils::FolderLocations& NexaCommon::getFolderLocations() const
{
    standin::enter(hoststub::HostCall::GetFolderLocations);
    auto [text, flag] = standin::userStorageRoot();
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    Impl& impl = *m_impl;
    if (!impl.folders || impl.foldersRoot != text || impl.foldersFlag != flag)
    {
        // Building the path and dropping the old folders would otherwise journal paths that no
        // caller ever handled.
        standin::QuietScope quiet;
        impl.folders.emplace(fl::filesystem::path(text, flag));
        // Moved only now, since the path above is built from the same text.
        impl.foldersRoot = std::move(text);
        impl.foldersFlag = flag;
    }
    return *impl.folders;
}

// Each call makes a fresh state, so builders do not share one. Only the realm and the profile go
// into it; the properties are just rendered for the journal.
SPFConfigurationBuilder
NexaCommon::getSPFConfigurationBuilder(const cppmicroservices::AnyMap& properties,
                                       const std::string& profile)
{
    standin::enter(hoststub::HostCall::GetSPFConfigurationBuilder,
                   {render::properties(properties), profile});
    auto state = std::make_shared<SPFConfigurationBuilder::State>();
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        state->realmName = m_impl->realm;
    }
    state->profile = profile;
    return SPFConfigurationBuilder(std::move(state));
}

void NexaCommon::setSPFConfiguration(SPFConfiguration&& configuration)
{
    standin::enter(hoststub::HostCall::SetSPFConfiguration);
    // Declared outside the quiet block so that the content outlives the local configuration it is
    // taken from.
    std::shared_ptr<const SPFConfiguration::State> content;
    {
        // Moving into a local empties the caller's configuration; the local is ours, not handed
        // out.
        standin::QuietScope quiet;
        SPFConfiguration taken(std::move(configuration));
        content = taken.state();
    }
    // Reads the names before content is moved into the instance below, and before the mutex is
    // taken.
    standin::tookOver(content->publisherNames);
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->configuration = std::move(content);
}

bool NexaCommon::publishAgentRegistration()
{
    standin::enter(hoststub::HostCall::PublishAgentRegistration);
    const bool published = standin::boolResult(hoststub::HostCall::PublishAgentRegistration);
    // Only a true answer reports Ready; a scripted false returns without telling the observer.
    if (published)
    {
        standin::notify(hoststub::event::Ready{});
    }
    return published;
}

} // namespace nexa::rcf::common
