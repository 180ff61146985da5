#pragma once

#include "compendiumsetup/BundleDependencies.h"

#include <cppmicroservices/Bundle.h>
#include <cppmicroservices/BundleContext.h>

#include <string>
#include <utility>
#include <vector>

namespace compendiumsetup
{

// The Declarative Services and Configuration Admin bundle files that this build was made with.
inline std::vector<std::string> compendiumBundlePaths()
{
    return {VELA_DECLARATIVE_SERVICES_BUNDLE, VELA_CONFIGURATION_ADMIN_BUNDLE};
}

// Installs the bundles at `paths` into the framework of `context` and starts each of them, in
// order, each file's libraries loaded from beside it first. Throws what InstallBundles or Start
// throws.
inline std::vector<cppmicroservices::Bundle> startBundles(cppmicroservices::BundleContext context,
                                                          const std::vector<std::string>& paths)
{
    std::vector<cppmicroservices::Bundle> started;
    for (const auto& path : paths)
    {
        loadDependenciesBeside(path);
        for (auto& bundle : context.InstallBundles(path))
        {
            bundle.Start();
            started.push_back(bundle);
        }
    }
    return started;
}

// Declarative Services and Configuration Admin, installed and started as a host does it before
// it installs bundles that declare components.
inline std::vector<cppmicroservices::Bundle>
startCompendium(cppmicroservices::BundleContext context)
{
    return startBundles(std::move(context), compendiumBundlePaths());
}

} // namespace compendiumsetup
