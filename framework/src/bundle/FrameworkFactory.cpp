/*
 * Turns a configuration into a Framework handle. The other overloads end in the first one, which
 * lets CoreBundleContext::Create build the framework and wraps the system bundle it returns.
 */
#include "cppmicroservices/FrameworkFactory.h"

#include "bundle/BundlePrivate.h"
#include "bundle/CoreBundleContext.h"

#include "cppmicroservices/Framework.h"

namespace cppmicroservices
{

Framework FrameworkFactory::NewFramework(FrameworkConfiguration const& configuration,
                                         std::ostream* logger)
{
    return Framework(CoreBundleContext::Create(configuration, logger));
}

Framework FrameworkFactory::NewFramework()
{
    return NewFramework(FrameworkConfiguration());
}

Framework FrameworkFactory::NewFramework(std::map<std::string, Any> const& configuration,
                                         std::ostream* logger)
{
    // Copies the entries, so the caller's map is left as it was.
    FrameworkConfiguration cfg(configuration.begin(), configuration.end());
    return NewFramework(cfg, logger);
}

} // namespace cppmicroservices
