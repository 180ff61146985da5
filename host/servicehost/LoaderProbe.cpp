#include "LoaderProbe.h"

#include <dlfcn.h>

namespace servicehost
{

std::optional<std::string> loaderRefusal(const std::string& path)
{
    // Clears an earlier error, so that the text read below belongs to this call.
    ::dlerror();
    void* module = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (module != nullptr)
    {
        ::dlclose(module);
        return std::nullopt;
    }
    const char* reason = ::dlerror();
    return std::string(reason != nullptr ? reason : "the loader gives no reason");
}

} // namespace servicehost
