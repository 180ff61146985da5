#ifndef CPPMICROSERVICES_DETAIL_DEMANGLE_H
#define CPPMICROSERVICES_DETAIL_DEMANGLE_H

#include <cstdlib>
#include <string>
#include <typeinfo>

#if defined(__GNUC__) || defined(__clang__)
#include <cxxabi.h>
#endif

namespace cppmicroservices::detail
{

// Human-readable name of a type, e.g. "rcf::ApplicationService". Header-only so that a bundle
// derives interface ids exactly as the framework does, without a link dependency.
inline std::string GetDemangledName(std::type_info const& type)
{
#if defined(__GNUC__) || defined(__clang__)
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    if (status == 0 && demangled != nullptr)
    {
        std::string name(demangled);
        std::free(demangled);
        return name;
    }
    std::free(demangled);
#endif
    return type.name();
}

} // namespace cppmicroservices::detail

#endif // CPPMICROSERVICES_DETAIL_DEMANGLE_H
