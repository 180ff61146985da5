#ifndef CPPMICROSERVICES_GLOBALCONFIG_H
#define CPPMICROSERVICES_GLOBALCONFIG_H

// How this build of the framework was made, and the macros every header of it shares. The names
// and values are the library's, so that code written for it configures itself alike here.

#define US_BUILD_SHARED_LIBS
#define US_ENABLE_THREADING_SUPPORT
#define US_HAVE_VISIBILITY_ATTRIBUTE
#define US_HAVE_CXXABI_H
#define US_HAVE_THREAD_LOCAL
#define US_HAVE_REGEX

#define CppMicroServices_VERSION_MAJOR 3
#define CppMicroServices_VERSION_MINOR 8
#define CppMicroServices_VERSION_PATCH 12
#define CppMicroServices_VERSION 3.8.12
#define CppMicroServices_VERSION_STR "3.8.12"

#define US_VERSION_MAJOR CppMicroServices_VERSION_MAJOR
#define US_VERSION_MINOR CppMicroServices_VERSION_MINOR
#define US_VERSION_PATCH CppMicroServices_VERSION_PATCH
#define US_VERSION CppMicroServices_VERSION
#define US_VERSION_STR CppMicroServices_VERSION_STR

#if defined(__linux__)
#define US_PLATFORM_LINUX
#endif
#if defined(__APPLE__)
#define US_PLATFORM_APPLE
#endif
#define US_PLATFORM_POSIX

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#define US_BIG_ENDIAN
#else
#define US_LITTLE_ENDIAN
#endif

// How a bundle's library file is named: lib<name>.so. Our libraries carry no debug postfix.
#define US_LIB_PREFIX "lib"
#define US_LIB_POSTFIX ""
#define US_LIB_EXT ".so"
#define US_EXE_EXT ""

// Symbol visibility. On ELF, import and export are the same attribute; bundles built with
// -fvisibility=hidden still export whatever is marked US_ABI_EXPORT.
#define US_ABI_EXPORT __attribute__((visibility("default")))
#define US_ABI_IMPORT __attribute__((visibility("default")))
#define US_ABI_LOCAL __attribute__((visibility("hidden")))

// Warning control, for the compilers that have it (MSVC has no say here).
#define US_MSVC_PUSH_DISABLE_WARNING(wn)
#define US_MSVC_POP_WARNING
#define US_MSVC_DISABLE_WARNING(wn)
#define us_gcc_pragma_expand(x) _Pragma(#x)
#define US_GCC_PUSH_DISABLE_WARNING(wn)                                                            \
    _Pragma("GCC diagnostic push") us_gcc_pragma_expand(GCC diagnostic ignored "-W" #wn)
#define US_GCC_POP_WARNING _Pragma("GCC diagnostic pop")

#define US_DEPRECATED __attribute__((deprecated))
#define US_UNUSED(x) (void)(x)

// A std::hash specialization whose body follows, reading `arg`:
//   US_HASH_FUNCTION_BEGIN(my::Type) return std::hash<int>()(arg.Id()); US_HASH_FUNCTION_END
// The braces open in one macro and close in the other, which the formatter cannot follow.
// clang-format off
#define US_HASH_FUNCTION_BEGIN(type)                                                               \
    namespace std                                                                                  \
    {                                                                                              \
    template <>                                                                                    \
    struct hash<type>                                                                              \
    {                                                                                              \
        std::size_t operator()(type const& arg) const                                              \
        {
#define US_HASH_FUNCTION_END                                                                       \
        }                                                                                          \
    };                                                                                             \
    }
// clang-format on

#define US_STR_(x) #x
#define US_STR(x) US_STR_(x)
#define US_CONCAT_(x, y) x##y
#define US_CONCAT(x, y) US_CONCAT_(x, y)

// The symbols through which the framework reaches a bundle: its context slot and its activator.
#define US_GET_CTX_PREFIX _us_get_bundle_context_instance_
#define US_SET_CTX_PREFIX _us_set_bundle_context_instance_
#define US_CTX_INS_PREFIX _us_bundle_context_instance_
#define US_GET_CTX_FUNC(bsn) US_CONCAT(US_GET_CTX_PREFIX, bsn)
#define US_SET_CTX_FUNC(bsn) US_CONCAT(US_SET_CTX_PREFIX, bsn)
#define US_CTX_INS(bsn) US_CONCAT(US_CTX_INS_PREFIX, bsn)
#define US_CREATE_ACTIVATOR_PREFIX _us_create_activator_
#define US_DESTROY_ACTIVATOR_PREFIX _us_destroy_activator_
#define US_CREATE_ACTIVATOR_FUNC(bsn) US_CONCAT(US_CREATE_ACTIVATOR_PREFIX, bsn)
#define US_DESTROY_ACTIVATOR_FUNC(bsn) US_CONCAT(US_DESTROY_ACTIVATOR_PREFIX, bsn)

#define US_FUTURE_READY std::future_status::ready
#define US_FUTURE_TIMEOUT std::future_status::timeout

#endif // CPPMICROSERVICES_GLOBALCONFIG_H
