#ifndef CPPMICROSERVICES_GLOBALCONFIG_H
#define CPPMICROSERVICES_GLOBALCONFIG_H

// Symbol visibility. On ELF, import and export are the same attribute; bundles built with
// -fvisibility=hidden still export whatever is marked US_ABI_EXPORT.
#if defined(__GNUC__) || defined(__clang__)
#define US_ABI_EXPORT __attribute__((visibility("default")))
#define US_ABI_IMPORT __attribute__((visibility("default")))
#define US_ABI_LOCAL __attribute__((visibility("hidden")))
#else
#define US_ABI_EXPORT
#define US_ABI_IMPORT
#define US_ABI_LOCAL
#endif

// On ELF a symbol is exported and imported with the same attribute.
#define US_Framework_EXPORT US_ABI_EXPORT

#define US_STR_(x) #x
#define US_STR(x) US_STR_(x)
#define US_CONCAT_(x, y) x##y
#define US_CONCAT(x, y) US_CONCAT_(x, y)

#endif // CPPMICROSERVICES_GLOBALCONFIG_H
