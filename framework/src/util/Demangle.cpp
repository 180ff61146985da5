/*
 * Turns a type's mangled name into readable C++ with the Itanium ABI demangler, or returns the raw
 * name if that fails.
 */
#include "cppmicroservices/ServiceInterface.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace cppmicroservices::detail
{

std::string GetDemangledName(std::type_info const& typeInfo)
{
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as deleter.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(typeInfo.name(), nullptr, nullptr, &status), std::free);
    if (status == 0 && demangled)
    {
        return demangled.get();
    }
    return typeInfo.name();
}

} // namespace cppmicroservices::detail
