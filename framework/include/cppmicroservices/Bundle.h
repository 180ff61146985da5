#ifndef CPPMICROSERVICES_BUNDLE_H
#define CPPMICROSERVICES_BUNDLE_H

#include "cppmicroservices/AnyMap.h"
#include "cppmicroservices/BundleVersion.h"
#include "cppmicroservices/GlobalConfig.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace cppmicroservices
{

class BundleContext;
class BundlePrivate;
class BundleResource;
template <class S>
class ServiceReference;
using ServiceReferenceU = ServiceReference<void>;

/// Handle of an installed bundle. Valid (true) while it refers to a bundle, even an uninstalled
/// one.
class US_Framework_EXPORT Bundle
{
public:
    using TimeStamp = std::chrono::steady_clock::time_point;

    // Each state has a bit of its own, so several can be tested with one mask: STATE_STARTING |
    // STATE_ACTIVE is 0x28.
    enum State : uint32_t
    {
        STATE_UNINSTALLED = 0x00000001,
        STATE_INSTALLED = 0x00000002,
        STATE_RESOLVED = 0x00000004,
        STATE_STARTING = 0x00000008,
        STATE_STOPPING = 0x00000010,
        STATE_ACTIVE = 0x00000020
    };

    // The options are separate bits, and or-ing them gives an integer rather than a StartOptions,
    // which is why Start takes a uint32_t. Both together are 0x3.
    enum StartOptions : uint32_t
    {
        START_TRANSIENT = 0x00000001,
        START_ACTIVATION_POLICY = 0x00000002
    };

    enum StopOptions : uint32_t
    {
        STOP_TRANSIENT = 0x00000001
    };

    Bundle();
    Bundle(Bundle const&);
    Bundle(Bundle&&) noexcept;
    Bundle& operator=(Bundle const&);
    Bundle& operator=(Bundle&&) noexcept;
    Bundle& operator=(std::nullptr_t);
    virtual ~Bundle();

    bool operator==(Bundle const& rhs) const;
    bool operator!=(Bundle const& rhs) const;
    bool operator<(Bundle const& rhs) const;

    // Being explicit, it works in conditions but keeps a handle from turning silently into a
    // number.
    explicit operator bool() const;

    State GetState() const;
    BundleContext GetBundleContext() const;
    long GetBundleId() const;
    std::string GetLocation() const;
    void* GetSymbol(void* handle, std::string const& symname) const;
    std::string GetSymbolicName() const;
    BundleVersion GetVersion() const;

    /// When the bundle was installed, or uninstalled since.
    TimeStamp GetLastModified() const;

    US_DEPRECATED std::map<std::string, Any> GetProperties() const;
    AnyMap const& GetHeaders() const;
    US_DEPRECATED Any GetProperty(std::string const& key) const;
    US_DEPRECATED std::vector<std::string> GetPropertyKeys() const;

    std::vector<ServiceReferenceU> GetRegisteredServices() const;
    std::vector<ServiceReferenceU> GetServicesInUse() const;

    /// The resource at `path` (relative to the bundle's root, a leading '/' optional; "/" is the
    /// root, a directory's path ends with '/'), or an invalid resource. Throws std::logic_error
    /// once the bundle is uninstalled.
    BundleResource GetResource(std::string const& path) const;
    /// The resources under the directory `path` whose names match `filePattern` ('*' matches any
    /// run of characters; empty matches all), also in subdirectories when `recurse`.
    std::vector<BundleResource> FindResources(std::string const& path,
                                              std::string const& filePattern, bool recurse) const;

    void Start(uint32_t options);
    void Start();
    void Stop(uint32_t options);
    void Stop();
    void Uninstall();

protected:
    friend class BundlePrivate;

    explicit Bundle(std::shared_ptr<BundlePrivate> const& d);

    std::shared_ptr<BundlePrivate> d;
};

US_Framework_EXPORT std::ostream& operator<<(std::ostream& os, Bundle const& bundle);
/// As `os << *bundle`; a null pointer writes "null".
US_Framework_EXPORT std::ostream& operator<<(std::ostream& os, Bundle const* bundle);
US_Framework_EXPORT std::ostream& operator<<(std::ostream& os, Bundle::State state);

} // namespace cppmicroservices

// By symbolic name; throws std::invalid_argument for an invalid bundle, as GetSymbolicName does.
US_HASH_FUNCTION_BEGIN(cppmicroservices::Bundle)
return hash<std::string>()(arg.GetSymbolicName());
US_HASH_FUNCTION_END

#endif
