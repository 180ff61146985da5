#include "SupportBundles.h"

namespace servicehost
{

std::vector<std::string> supportBundlePaths()
{
    std::vector<std::string> paths;
    // The build passes the package's files when it uses an installed CppMicroServices.
#if defined(VELA_DECLARATIVE_SERVICES_BUNDLE)
    paths.emplace_back(VELA_DECLARATIVE_SERVICES_BUNDLE);
#endif
#if defined(VELA_CONFIGURATION_ADMIN_BUNDLE)
    paths.emplace_back(VELA_CONFIGURATION_ADMIN_BUNDLE);
#endif
    return paths;
}

} // namespace servicehost
