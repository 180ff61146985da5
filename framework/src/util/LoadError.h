#ifndef CPPMICROSERVICES_SRC_UTIL_LOADERROR_H
#define CPPMICROSERVICES_SRC_UTIL_LOADERROR_H

#include <string>

namespace cppmicroservices
{

/// After a failed dlopen of `path`: throws std::system_error with errno (generic category) and
/// "Error loading <path>. <the loader's reason>", as the library reports it.
[[noreturn]] void ThrowLoadError(std::string const& path);

} // namespace cppmicroservices

#endif
