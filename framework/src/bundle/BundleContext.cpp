#include "cppmicroservices/BundleContext.h"

#include "bundle/BundleContextPrivate.h"
#include "bundle/BundleHooks.h"
#include "bundle/BundlePrivate.h"
#include "bundle/CoreBundleContext.h"
#include "service/ServiceHooks.h"

#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/Constants.h"

#include <cstdio>
#include <stdexcept>
#include <sys/stat.h>

namespace cppmicroservices
{

namespace detail
{
// The object must already be owned by a shared_ptr, as those from BundlePrivate::NewContext are;
// shared_from_this then lets the new handle share that ownership.
BundleContext MakeBundleContext(BundleContextPrivate* d)
{
    if (d == nullptr)
    {
        return BundleContext();
    }
    return BundleContext(d->shared_from_this());
}

// Lends the pointer without ownership or a validity test; it is null for an empty handle.
BundleContextPrivate* GetPrivate(BundleContext const& c)
{
    return c.d.get();
}
} // namespace detail

BundleContext::BundleContext() = default;
BundleContext::BundleContext(BundleContext const&) = default;
BundleContext::BundleContext(BundleContext&&) noexcept = default;
BundleContext& BundleContext::operator=(BundleContext const&) = default;
BundleContext& BundleContext::operator=(BundleContext&&) noexcept = default;
BundleContext::~BundleContext() = default;
BundleContext::BundleContext(std::shared_ptr<BundleContextPrivate> ctx) : d(std::move(ctx)) {}

// Empty and invalidated contexts count as the same thing: any two of them are equal, whichever
// bundle they came from. Two valid ones are equal only if they share the same private object, that
// is, the same start of a bundle.
bool BundleContext::operator==(BundleContext const& rhs) const
{
    bool valid = static_cast<bool>(*this);
    bool rhsValid = static_cast<bool>(rhs);
    if (!valid || !rhsValid)
    {
        return valid == rhsValid;
    }
    return d == rhs.d;
}

bool BundleContext::operator!=(BundleContext const& rhs) const
{
    return !(*this == rhs);
}

// Uses the same notion of validity as operator==, so two invalid contexts are equivalent here too.
// The result depends on validity at the time of the call, so a context's place in the order
// changes when its bundle stops.
bool BundleContext::operator<(BundleContext const& rhs) const
{
    bool valid = static_cast<bool>(*this);
    bool rhsValid = static_cast<bool>(rhs);
    if (!valid || !rhsValid)
    {
        // Invalid contexts sort last.
        return valid && !rhsValid;
    }
    return std::less<BundleContextPrivate*>()(d.get(), rhs.d.get());
}

BundleContext::operator bool() const
{
    // Reads only the flag; CheckValid additionally demands that the bundle object still exists.
    return d && d->IsValid();
}

BundleContext& BundleContext::operator=(std::nullptr_t)
{
    d.reset();
    return *this;
}

void BundleContext::CheckValid() const
{
    // The methods below dereference d right after this check, so the empty handle has to be caught
    // here.
    if (!d)
    {
        throw IllegalStateException("The bundle context is no longer valid");
    }
    // Called for its exception alone; the returned bundle is dropped.
    d->CheckedBundle();
}

Any BundleContext::GetProperty(std::string const& key) const
{
    CheckValid();
    return d->CheckedCore()->properties.Get(key);
}

AnyMap BundleContext::GetProperties() const
{
    CheckValid();
    // Case-sensitive, as the library's.
    return AnyMap(d->CheckedCore()->properties.All());
}

Bundle BundleContext::GetBundle() const
{
    CheckValid();
    return BundlePrivate::MakeBundle(d->CheckedBundle());
}

Bundle BundleContext::GetBundle(long id) const
{
    CheckValid();
    auto const core = d->CheckedCore();
    Bundle found = BundlePrivate::MakeBundle(core->GetBundle(id));
    if (found && core->services.hooks.Any(HookRegistrations::BundleFind))
    {
        std::vector<Bundle> one{found};
        BundleHooks::FilterBundles(*core, d.get(), one);
        return one.empty() ? Bundle() : one.front();
    }
    return found;
}

std::vector<Bundle> BundleContext::GetBundles(std::string const& location) const
{
    CheckValid();
    std::vector<Bundle> result;
    for (auto const& b : d->CheckedCore()->GetBundles(location))
    {
        result.push_back(BundlePrivate::MakeBundle(b));
    }
    return result;
}

std::vector<Bundle> BundleContext::GetBundles() const
{
    CheckValid();
    auto const core = d->CheckedCore();
    std::vector<Bundle> result;
    for (auto const& b : core->GetBundles())
    {
        result.push_back(BundlePrivate::MakeBundle(b));
    }
    if (core->services.hooks.Any(HookRegistrations::BundleFind))
    {
        BundleHooks::FilterBundles(*core, d.get(), result);
    }
    return result;
}

ServiceRegistrationU BundleContext::RegisterService(InterfaceMapConstPtr const& service,
                                                    ServiceProperties const& properties)
{
    CheckValid();
    // The service is registered in this bundle's name. BundlePrivate::ReleaseResources unregisters
    // by bundle, so services left registered are withdrawn when it stops.
    auto bundle = d->CheckedBundle();
    return d->CheckedCore()->services.RegisterService(bundle, service, properties);
}

std::vector<ServiceReferenceU> BundleContext::GetServiceReferences(std::string const& clazz,
                                                                   std::string const& filter)
{
    CheckValid();
    auto const core = d->CheckedCore();
    auto found = core->services.GetReferences(clazz, filter);
    if (core->services.hooks.Any(HookRegistrations::ServiceFind))
    {
        ServiceHooks::FilterServiceReferences(*core, d.get(), clazz, filter, found);
    }
    std::vector<ServiceReferenceU> result(found.size());
    for (std::size_t i = 0; i < found.size(); ++i)
    {
        // Moved into the untyped form, which narrows nothing: no copy of each reference.
        static_cast<ServiceReferenceBase&>(result[i]) = std::move(found[i]);
    }
    return result;
}

ServiceReferenceU BundleContext::GetServiceReference(std::string const& clazz)
{
    CheckValid();
    auto const core = d->CheckedCore();
    ServiceReferenceU result;
    if (core->services.hooks.Any(HookRegistrations::ServiceFind))
    {
        // The hooks see every candidate; the best of what they leave is the answer.
        auto found = core->services.GetReferences(clazz, "");
        ServiceHooks::FilterServiceReferences(*core, d.get(), clazz, "", found);
        if (!found.empty())
        {
            static_cast<ServiceReferenceBase&>(result) = std::move(found.front());
        }
        return result;
    }
    static_cast<ServiceReferenceBase&>(result) = core->services.GetBestReference(clazz);
    return result;
}

namespace
{
// The reference is checked before the context, as the library does.
void CheckServiceReference(ServiceReferenceBase const& reference)
{
    if (!reference)
    {
        throw std::invalid_argument(
            "Default constructed ServiceReference is not a valid input to GetService()");
    }
}
} // namespace

std::shared_ptr<void> BundleContext::GetService(ServiceReferenceBase const& reference)
{
    CheckServiceReference(reference);
    CheckValid();
    // The use is recorded for this context's bundle, whose remaining uses ReleaseResources gives
    // back when it stops.
    return d->CheckedCore()->services.GetService(d->CheckedBundle(), reference);
}

InterfaceMapConstPtr BundleContext::GetService(ServiceReferenceU const& reference)
{
    CheckServiceReference(reference);
    CheckValid();
    // Same order of checks as above, but the result is the map of interfaces, not a single
    // pointer.
    return d->CheckedCore()->services.GetServiceMap(d->CheckedBundle(), reference);
}

ListenerToken BundleContext::AddServiceListener(ServiceListener const& delegate,
                                                std::string const& filter)
{
    CheckValid();
    // The listener is tied to this context, not just to the bundle: ReleaseResources removes
    // listeners by context, so they do not carry over to the next start.
    return d->CheckedCore()->listeners.AddServiceListener(d, delegate, filter);
}

ListenerToken BundleContext::AddBundleListener(BundleListener const& delegate)
{
    CheckValid();
    return d->CheckedCore()->listeners.AddBundleListener(d, delegate);
}

ListenerToken BundleContext::AddFrameworkListener(FrameworkListener const& delegate)
{
    CheckValid();
    return d->CheckedCore()->listeners.AddFrameworkListener(d, delegate);
}

void BundleContext::RemoveListener(ListenerToken token)
{
    CheckValid();
    // An empty token is ignored, but only after the validity check: on an invalid context even
    // that call throws.
    if (!token)
    {
        return;
    }
    d->CheckedCore()->listeners.RemoveListener(d.get(), token.Id());
}

void BundleContext::RemoveServiceListener(ServiceListener const& listener)
{
    RemoveSameListener(listener);
}

void BundleContext::RemoveBundleListener(BundleListener const& listener)
{
    RemoveSameListener(listener);
}

void BundleContext::RemoveFrameworkListener(FrameworkListener const& listener)
{
    RemoveSameListener(listener);
}

void BundleContext::RemoveSameListener(ServiceListener const& listener)
{
    CheckValid();
    d->CheckedCore()->listeners.RemoveSameListener(d.get(), listener);
}

void BundleContext::RemoveSameListener(BundleListener const& listener)
{
    CheckValid();
    d->CheckedCore()->listeners.RemoveSameListener(d.get(), listener);
}

void BundleContext::RemoveSameListener(FrameworkListener const& listener)
{
    CheckValid();
    d->CheckedCore()->listeners.RemoveSameListener(d.get(), listener);
}

std::string BundleContext::GetDataFile(std::string const& filename) const
{
    CheckValid();
    auto bundle = d->CheckedBundle();
    auto core = d->CheckedCore();
    // Kept in a local because configured points into it.
    auto const storage = core->properties.Get(Constants::FRAMEWORK_STORAGE);
    auto const* configured = any_cast<std::string>(&storage);
    // The pointer form of any_cast gives null for an unset property or one that is not a string;
    // the folder is then "fwdir", relative to the working directory.
    std::string const base = configured != nullptr ? *configured : std::string("fwdir");
    // With storage "store", bundle id 3 and file name "a.txt", the result is "store/data/3/a.txt".
    // Since mkdir makes one level at a time, the folders are created from base downwards.
    std::string dir = base + "/data/" + std::to_string(bundle->id);
    // Best effort, as the caller only gets a path: the folders are made if they are missing.
    ::mkdir(base.c_str(), 0755);
    ::mkdir((base + "/data").c_str(), 0755);
    ::mkdir(dir.c_str(), 0755);
    // Without a file name the caller gets the folder with a trailing slash, ready for appending a
    // name.
    return filename.empty() ? dir + "/" : dir + "/" + filename;
}

std::vector<Bundle> BundleContext::InstallBundles(std::string const& location,
                                                  AnyMap const& bundleManifest)
{
    CheckValid();
    auto const core = d->CheckedCore();
    bool const installedAlready = core->services.hooks.Any(HookRegistrations::BundleFind) &&
                                  !core->GetBundles(location).empty();
    auto bundles = core->InstallBundles(location, bundleManifest);
    if (installedAlready)
    {
        BundleHooks::FilterReinstalled(*core, d.get(), bundles);
    }
    return bundles;
}

} // namespace cppmicroservices
