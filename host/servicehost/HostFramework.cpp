#include "HostFramework.h"

#include "LoaderProbe.h"
#include "ModuleLocation.h"
#include "QuotedInput.h"
#include "Report.h"

#include <cppmicroservices/FrameworkEvent.h>
#include <cppmicroservices/FrameworkFactory.h>

#include "compendiumsetup/BundleDependencies.h"

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace servicehost
{

HostFramework::HostFramework() : m_framework(cppmicroservices::FrameworkFactory().NewFramework())
{
    try
    {
        m_framework.Start();
    }
    catch (const std::exception& error)
    {
        throw std::runtime_error(std::string("cannot start the framework: ") + error.what());
    }
    report("framework started");
    try
    {
        for (const auto& path : compendiumBundlePaths())
        {
            compendiumsetup::loadDependenciesBeside(path);
            installAndStart(path);
        }
    }
    catch (...)
    {
        stop();
        throw;
    }
}

HostFramework::~HostFramework()
{
    try
    {
        stop();
    }
    catch (const std::exception& error)
    {
        reportError(std::string("stopping the framework: ") + error.what());
    }
    catch (...)
    {
        reportError("stopping the framework: unknown exception");
    }
}

cppmicroservices::BundleContext HostFramework::context() const
{
    return m_framework.GetBundleContext();
}

std::vector<cppmicroservices::Bundle> HostFramework::installAndStart(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
    {
        throw std::runtime_error("no bundle file at " + velasupport::quoted(path) +
                                 (error ? " (" + error.message() + ")" : std::string()));
    }
    std::vector<cppmicroservices::Bundle> bundles;
    try
    {
        bundles = context().InstallBundles(path);
    }
    catch (const std::exception& installError)
    {
        throw std::runtime_error("cannot install bundle " + velasupport::quoted(path) + ": " +
                                 exceptionText(installError));
    }
    if (bundles.empty())
    {
        throw std::runtime_error(velasupport::quoted(path) + " holds no bundle");
    }
    for (auto& bundle : bundles)
    {
        try
        {
            bundle.Start();
        }
        catch (const std::exception& startError)
        {
            throw std::runtime_error("cannot start bundle " + bundle.GetSymbolicName() + " from " +
                                     velasupport::quoted(path) + ": " + exceptionText(startError));
        }
        report("installed bundle " + bundle.GetSymbolicName() + " (id " +
               std::to_string(bundle.GetBundleId()) + ") from " + path);
    }
    return bundles;
}

void HostFramework::stop()
{
    if (m_stopped)
    {
        return;
    }
    // Set before the work, so that if Stop or the wait throws, the destructor's call does nothing.
    m_stopped = true;
    m_framework.Stop();
    // Stop only begins the shutdown; a timeout of zero waits for its end without limit.
    const auto event = m_framework.WaitForStop(std::chrono::milliseconds::zero());
    if (event.GetType() == cppmicroservices::FrameworkEvent::FRAMEWORK_ERROR)
    {
        // An error event is reported, not thrown, so stop() returns normally in this case.
        reportError("the framework stopped with an error: " + event.GetMessage());
        return;
    }
    report("framework stopped");
}

} // namespace servicehost
