/*
 * Implements the public bundle handle, a thin wrapper around a shared BundlePrivate that holds the
 * real state. Accessors go through Checked, which turns an empty handle into an exception, and the
 * service and resource queries also refuse uninstalled bundles. Start and Stop send the system
 * bundle, id 0, to the core context and other bundles to their own BundlePrivate. The older
 * property accessors show a converted copy of the manifest, while GetHeaders gives out the stored
 * map itself.
 */
#include "cppmicroservices/Bundle.h"

#include "archive/BundleResourceArchive.h"
#include "bundle/BundleContextPrivate.h"
#include "bundle/BundlePrivate.h"
#include "bundle/CoreBundleContext.h"

#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/Constants.h"

#include <dlfcn.h>

#include <algorithm>
#include <stdexcept>

namespace cppmicroservices
{

namespace
{
// The reference stays valid only while some shared_ptr holds the bundle; within a member function
// the handle's own d does that.
BundlePrivate& Checked(std::shared_ptr<BundlePrivate> const& d)
{
    if (!d)
    {
        throw std::invalid_argument("invalid bundle");
    }
    return *d;
}

// What the deprecated property accessors see of a manifest: none of the system bundle's.
AnyMap const& ManifestPart(BundlePrivate const& b)
{
    // Static because the function returns a reference, so the empty map must outlive the call.
    static AnyMap const none(AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS);
    return b.id == 0 ? none : b.headers;
}

// The deprecated accessors give nested manifest objects as std::map, as before AnyMap existed.
Any LegacyValue(Any const& value)
{
    // The pointer form of any_cast yields null for another type instead of throwing, so the types
    // can be tried in turn. Conversion is recursive: {"a": [{"b": 1}]} becomes a std::map whose
    // "a" is a vector holding a std::map, with the 1 unchanged.
    if (auto const* map = any_cast<AnyMap>(&value))
    {
        std::map<std::string, Any> converted;
        for (auto const& kv : *map)
        {
            converted.emplace(kv.first, LegacyValue(kv.second));
        }
        return converted;
    }
    if (auto const* list = any_cast<std::vector<Any>>(&value))
    {
        std::vector<Any> converted;
        converted.reserve(list->size());
        for (auto const& element : *list)
        {
            converted.push_back(LegacyValue(element));
        }
        return converted;
    }
    return value;
}

// Registry queries are refused for an uninstalled bundle.
BundlePrivate& CheckedInstalled(std::shared_ptr<BundlePrivate> const& d)
{
    auto& b = Checked(d);
    if (b.GetState() == Bundle::STATE_UNINSTALLED)
    {
        throw std::logic_error("Bundle " + b.symbolicName + " (location=" + b.location +
                               ") is in UNINSTALLED state");
    }
    return b;
}
} // namespace

Bundle::Bundle() = default;
Bundle::Bundle(Bundle const&) = default;
Bundle::Bundle(Bundle&&) noexcept = default;
Bundle& Bundle::operator=(Bundle const&) = default;
Bundle& Bundle::operator=(Bundle&&) noexcept = default;
Bundle::~Bundle() = default;
// Handles made from the same pointer, and copies of them, share one bundle. A null p gives an
// invalid handle.
Bundle::Bundle(std::shared_ptr<BundlePrivate> const& p) : d(p) {}

Bundle& Bundle::operator=(std::nullptr_t)
{
    d.reset();
    return *this;
}

bool Bundle::operator==(Bundle const& rhs) const
{
    // With an empty side the pointers are compared, which is true only when both are empty.
    // Otherwise identity is the core context plus the bundle id, not the address of the
    // BundlePrivate.
    if (!d || !rhs.d)
    {
        return d == rhs.d;
    }
    return d->coreCtx.lock() == rhs.d->coreCtx.lock() && d->id == rhs.d->id;
}

bool Bundle::operator!=(Bundle const& rhs) const
{
    return !(*this == rhs);
}

// Gives a strict order for sorted containers that agrees with operator==: invalid handles come
// first, then bundles are grouped by context and ordered by id.
bool Bundle::operator<(Bundle const& rhs) const
{
    if (!d || !rhs.d)
    {
        return !d && rhs.d;
    }
    auto a = d->coreCtx.lock();
    auto b = rhs.d->coreCtx.lock();
    if (a != b)
    {
        // std::less is used because the built-in < promises no total order for pointers to
        // unrelated objects.
        return std::less<CoreBundleContext*>()(a.get(), b.get());
    }
    return d->id < rhs.d->id;
}

Bundle::operator bool() const
{
    return d != nullptr;
}

Bundle::State Bundle::GetState() const
{
    return Checked(d).GetState();
}

BundleContext Bundle::GetBundleContext() const
{
    // A bundle without a context gives an invalid BundleContext, not an exception.
    auto ctx = Checked(d).GetContext();
    return ctx ? BundleContext(ctx) : BundleContext();
}

long Bundle::GetBundleId() const
{
    return Checked(d).id;
}

Bundle::TimeStamp Bundle::GetLastModified() const
{
    return Checked(d).GetLastModified();
}

std::string Bundle::GetLocation() const
{
    return Checked(d).location;
}

void* Bundle::GetSymbol(void* handle, std::string const& symname) const
{
    auto& b = Checked(d);
    // A null handle has to be refused here, because on some platforms dlsym takes null as
    // RTLD_DEFAULT and would search the whole process.
    if (handle == nullptr || symname.empty())
    {
        throw std::invalid_argument("GetSymbol needs a library handle and a symbol name");
    }
    if (b.GetState() != STATE_ACTIVE)
    {
        throw std::runtime_error("Bundle " + b.symbolicName + " is not active: cannot look up " +
                                 symname);
    }
    // dlsym returns null for an unknown symbol, and that is passed on, so callers must test the
    // result. The handle stays the caller's to close.
    return dlsym(handle, symname.c_str());
}

std::string Bundle::GetSymbolicName() const
{
    return Checked(d).symbolicName;
}

BundleVersion Bundle::GetVersion() const
{
    return Checked(d).version;
}

std::map<std::string, Any> Bundle::GetProperties() const
{
    auto& b = Checked(d);
    std::map<std::string, Any> result;
    for (auto const& kv : ManifestPart(b))
    {
        result.emplace(kv.first, LegacyValue(kv.second));
    }
    return result;
}

// Returns the bundle's own map, not a copy, so the reference must not outlive the bundle. Unlike
// GetProperties it also shows the headers of the system bundle.
AnyMap const& Bundle::GetHeaders() const
{
    return Checked(d).headers;
}

Any Bundle::GetProperty(std::string const& key) const
{
    auto& b = Checked(d);
    // The manifest is searched case-sensitively: its map keeps each key as first spelled.
    auto const& manifest = ManifestPart(b);
    auto it = manifest.find(key);
    // find may match a key in another letter case, so the spelling is compared as well. With a
    // header "Name", asking for "name" is treated as a miss and goes on to the framework
    // properties.
    if (it != manifest.end() && it->first == key)
    {
        return LegacyValue(it->second);
    }
    auto core = b.coreCtx.lock();
    // Manifest values take precedence over framework properties of the same name. If the core
    // context is gone, the result is an empty Any.
    return core ? core->properties.Get(key) : Any();
}

// Lists top-level manifest keys only, so GetProperty can also find framework properties that are
// not named here. Sorting makes the result independent of the map's order; capitals come before
// small letters.
std::vector<std::string> Bundle::GetPropertyKeys() const
{
    std::vector<std::string> keys;
    for (auto const& kv : ManifestPart(Checked(d)))
    {
        keys.push_back(kv.first);
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

std::vector<ServiceReferenceU> Bundle::GetRegisteredServices() const
{
    auto& b = CheckedInstalled(d);
    std::vector<ServiceReferenceU> result;
    // The registry is asked by the address of the BundlePrivate, so all copies of a handle get the
    // same answer.
    for (auto const& r : b.LockCore()->services.GetRegisteredBy(&b))
    {
        result.push_back(r);
    }
    return result;
}

std::vector<ServiceReferenceU> Bundle::GetServicesInUse() const
{
    auto& b = CheckedInstalled(d);
    std::vector<ServiceReferenceU> result;
    for (auto const& r : b.LockCore()->services.GetUsedBy(&b))
    {
        result.push_back(r);
    }
    return result;
}

BundleResource Bundle::GetResource(std::string const& path) const
{
    return BundleArchive::GetResource(CheckedInstalled(d).resources, path);
}

std::vector<BundleResource>
Bundle::FindResources(std::string const& path, std::string const& filePattern, bool recurse) const
{
    return BundleArchive::FindResources(CheckedInstalled(d).resources, path, filePattern, recurse);
}

// The argument has no effect; each value leads to the plain Start().
void Bundle::Start(uint32_t)
{
    Start();
}

void Bundle::Start()
{
    auto& b = Checked(d);
    // The system bundle stands for the framework, so starting it starts the core context instead
    // of a single bundle.
    if (b.id == 0)
    {
        b.LockCore()->Start();
        return;
    }
    b.Start();
}

void Bundle::Stop(uint32_t)
{
    Stop();
}

void Bundle::Stop()
{
    auto& b = Checked(d);
    if (b.id == 0)
    {
        b.LockCore()->Stop();
        return;
    }
    b.Stop();
}

void Bundle::Uninstall()
{
    auto& b = Checked(d);
    // Refused before anything is changed, so the framework keeps running after the exception.
    if (b.id == 0)
    {
        throw std::runtime_error("The system bundle cannot be uninstalled");
    }
    b.Uninstall();
}

std::ostream& operator<<(std::ostream& os, Bundle const& bundle)
{
    // Tested first because the accessors used below throw for an invalid handle, whereas printing
    // one should work.
    if (!bundle)
    {
        return os << "Bundle(invalid)";
    }
    return os << "Bundle[id=" << bundle.GetBundleId() << ", loc=" << bundle.GetLocation()
              << ", name=" << bundle.GetSymbolicName() << ", state=" << bundle.GetState() << "]";
}

// Without this overload a Bundle pointer would be printed as an address.
std::ostream& operator<<(std::ostream& os, Bundle const* bundle)
{
    if (bundle == nullptr)
    {
        return os << "null";
    }
    return os << *bundle;
}

std::ostream& operator<<(std::ostream& os, Bundle::State state)
{
    switch (state)
    {
    case Bundle::STATE_UNINSTALLED:
        return os << "UNINSTALLED";
    case Bundle::STATE_INSTALLED:
        return os << "INSTALLED";
    case Bundle::STATE_RESOLVED:
        return os << "RESOLVED";
    case Bundle::STATE_STARTING:
        return os << "STARTING";
    case Bundle::STATE_STOPPING:
        return os << "STOPPING";
    case Bundle::STATE_ACTIVE:
        return os << "ACTIVE";
    }
    // Reached only for a value that matches no enumerator, such as one made by a cast; its number
    // is printed so that it can be recognised.
    return os << "unknown state (" << static_cast<uint32_t>(state) << ")";
}

} // namespace cppmicroservices
