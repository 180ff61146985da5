/*
 * Finds the text that explains a failure, either by a trial load of a module or by cutting
 * repeated endings off an exception's message.
 */
#include "LoaderProbe.h"

#include <dlfcn.h>

#include <system_error>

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
    // Copied at once, because a later loader call may overwrite dlerror's text.
    return std::string(reason != nullptr ? reason : "the loader gives no reason");
}

std::string exceptionText(const std::exception& error)
{
    std::string text = error.what();
    const auto* systemError = dynamic_cast<const std::system_error*>(&error);
    if (systemError == nullptr)
    {
        return text;
    }
    const std::string end = ": " + systemError->code().message();
    // "x: Success: Success" becomes "x" in two rounds. A text that is nothing but the ending is
    // kept, so the result does not become empty here.
    while (text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0)
    {
        text.erase(text.size() - end.size());
    }
    return text;
}

} // namespace servicehost
