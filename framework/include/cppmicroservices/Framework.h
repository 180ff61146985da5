#ifndef CPPMICROSERVICES_FRAMEWORK_H
#define CPPMICROSERVICES_FRAMEWORK_H

#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/GlobalConfig.h"

#include <chrono>

namespace cppmicroservices
{

class FrameworkPrivate;

/// The system bundle (id 0) with the framework's own life cycle.
class US_Framework_EXPORT Framework : public Bundle
{
public:
    explicit Framework(Bundle b);

    Framework(Framework const& fw);
    Framework(Framework&& fw) noexcept;
    Framework& operator=(Framework const& fw);
    Framework& operator=(Framework&& fw) noexcept;

    void Init();

    /// Zero timeout waits without limit.
    FrameworkEvent WaitForStop(std::chrono::milliseconds const& timeout);

private:
    friend class FrameworkFactory;
    friend class CoreBundleContext;

    explicit Framework(std::shared_ptr<BundlePrivate> const& d);
};

} // namespace cppmicroservices

#endif
