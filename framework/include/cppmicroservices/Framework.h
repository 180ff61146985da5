#ifndef CPPMICROSERVICES_FRAMEWORK_H
#define CPPMICROSERVICES_FRAMEWORK_H

#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/FrameworkConfig.h"

#include <chrono>
#include <map>
#include <ostream>
#include <string>

namespace cppmicroservices
{

class FrameworkEvent;

/// The system bundle (id 0) with the framework's own life cycle.
class US_Framework_EXPORT Framework : public Bundle
{
public:
    explicit Framework(Bundle b);

    Framework(Framework const& fw);
    Framework(Framework&& fw) noexcept;
    Framework& operator=(Framework const& fw);
    Framework& operator=(Framework&& fw) noexcept;

    /// From INSTALLED or RESOLVED: initialises (STARTING) and installs the bundles the running
    /// program carries itself, not started. One of them that cannot be installed is thrown
    /// here; the framework stays initialised, as in the library. STARTING or ACTIVE: returns.
    /// STOPPING: throws std::runtime_error at once, as Start does; neither waits for a shutdown.
    void Init();

    /// Zero timeout waits without limit. Returns at once with FRAMEWORK_ERROR for a framework that
    /// was never initialised, with the last stop's event for a stopped one.
    FrameworkEvent WaitForStop(std::chrono::milliseconds const& timeout);

private:
    friend class FrameworkFactory;

    explicit Framework(std::shared_ptr<BundlePrivate> const& d);
};

} // namespace cppmicroservices

#endif
