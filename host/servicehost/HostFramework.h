#pragma once

#include <cppmicroservices/Bundle.h>
#include <cppmicroservices/BundleContext.h>
#include <cppmicroservices/Framework.h>

#include <string>
#include <vector>

namespace servicehost
{

// The framework as the host runs it: started at construction together with the Declarative
// Services and Configuration Admin bundles that ours needs, stopped by stop() or, failing that, by
// the destructor.
class HostFramework
{
public:
    HostFramework();
    ~HostFramework();
    HostFramework(const HostFramework&) = delete;
    HostFramework& operator=(const HostFramework&) = delete;

    cppmicroservices::BundleContext context() const;

    // Installs the module at `path` and starts every bundle it holds. Throws std::runtime_error
    // naming the path and the fault when the file is missing or cannot be installed or started.
    std::vector<cppmicroservices::Bundle> installAndStart(const std::string& path);

    // Stops the framework and waits until all bundles have stopped: Declarative Services
    // deactivates what is still active on the way.
    void stop();

private:
    cppmicroservices::Framework m_framework;
    bool m_stopped = false;
};

} // namespace servicehost
