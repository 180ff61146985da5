#pragma once

#include <exception>
#include <optional>
#include <string>

namespace servicehost
{

// Why the dynamic loader refuses the module at `path` (dlerror's text), or nullopt when it loads
// it. The framework's Declarative Services does not say why a component could not be created,
// and the real library's does not either: this asks the loader itself, the way Declarative
// Services loads a module (RTLD_LAZY | RTLD_LOCAL). A module that loads is closed again at once.
std::optional<std::string> loaderRefusal(const std::string& path);

// What `error` says, for one report line. A std::system_error's text ends in ": " and its code's
// message, and CppMicroServices' SharedLibraryException (a failed library load) carries that end
// twice, whatever the code is ("...: Success: Success"): those ends are dropped.
std::string exceptionText(const std::exception& error);

} // namespace servicehost
