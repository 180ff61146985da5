/*
 * Ties one configuration to the lifetime of an object: the constructor creates it, remove()
 * deletes it, and both block on the returned future. Calling remove() directly lets the caller see
 * its exceptions, while the destructor reports them, since one escaping from there would end the
 * process.
 */
#include "HostConfiguration.h"

#include "Report.h"

#include <stdexcept>
#include <string>

namespace servicehost
{

HostConfiguration::HostConfiguration(cppmicroservices::BundleContext context)
{
    using cppmicroservices::service::cm::ConfigurationAdmin;
    const auto reference = context.GetServiceReference<ConfigurationAdmin>();
    if (!reference)
    {
        throw std::runtime_error("no Configuration Admin service is registered");
    }
    m_admin = context.GetService(reference);
    if (!m_admin)
    {
        throw std::runtime_error("the Configuration Admin service is not available");
    }
    m_configuration = m_admin->GetConfiguration(kPid);
    // Update, even with no properties, is what makes the configuration exist for Declarative
    // Services; get() returns once it has registered the component's service.
    m_configuration->Update().get();
    report(std::string("configuration ") + kPid + " created");
}

HostConfiguration::~HostConfiguration()
{
    try
    {
        remove();
    }
    catch (const std::exception& error)
    {
        reportError(std::string("removing configuration ") + kPid + ": " + error.what());
    }
    catch (...)
    {
        reportError(std::string("removing configuration ") + kPid + ": unknown exception");
    }
}

void HostConfiguration::remove()
{
    if (!m_configuration)
    {
        return;
    }
    // Both members are emptied before the removal starts, so if it throws, the destructor's call
    // returns at once and does not try again. The local keeps the configuration alive until the
    // wait is over.
    auto configuration = std::move(m_configuration);
    m_configuration.reset();
    m_admin.reset();
    configuration->Remove().get();
    report(std::string("configuration ") + kPid + " removed");
}

} // namespace servicehost
