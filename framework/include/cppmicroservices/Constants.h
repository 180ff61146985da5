/*
 * Names the strings by which bundles, framework settings and service registrations are described,
 * so that callers share one spelling instead of repeating literals. The entries are declarations
 * only: the text is set where each constant is defined, so a changed value reaches users without
 * recompiling them, but manifests and property maps that spell the old text out must change with
 * it. As the values are not visible here, none can serve in a constant expression such as a
 * static_assert.
 */
#ifndef CPPMICROSERVICES_CONSTANTS_H
#define CPPMICROSERVICES_CONSTANTS_H

#include "cppmicroservices/FrameworkConfig.h"

#include <string>

namespace cppmicroservices
{
namespace Constants
{
// The extern is needed: a const object at namespace scope otherwise has internal linkage, and this
// header would then define a separate string in every source file. As these are std::string
// objects, a global's initialiser in another source file may run before they are constructed, so
// read them from code that runs later.
US_Framework_EXPORT extern const std::string SYSTEM_BUNDLE_LOCATION;
US_Framework_EXPORT extern const std::string SYSTEM_BUNDLE_SYMBOLICNAME;
US_Framework_EXPORT extern const std::string BUNDLE_ACTIVATOR;
US_Framework_EXPORT extern const std::string BUNDLE_CATEGORY;
US_Framework_EXPORT extern const std::string BUNDLE_COPYRIGHT;
US_Framework_EXPORT extern const std::string BUNDLE_DESCRIPTION;
US_Framework_EXPORT extern const std::string BUNDLE_MANIFESTVERSION;
US_Framework_EXPORT extern const std::string BUNDLE_NAME;
US_Framework_EXPORT extern const std::string BUNDLE_VENDOR;
US_Framework_EXPORT extern const std::string BUNDLE_VERSION;
US_Framework_EXPORT extern const std::string BUNDLE_DOCURL;
US_Framework_EXPORT extern const std::string BUNDLE_CONTACTADDRESS;
US_Framework_EXPORT extern const std::string BUNDLE_SYMBOLICNAME;
US_Framework_EXPORT extern const std::string BUNDLE_LOCALIZATION;
US_Framework_EXPORT extern const std::string BUNDLE_LOCALIZATION_DEFAULT_BASENAME;
US_Framework_EXPORT extern const std::string BUNDLE_ACTIVATIONPOLICY;
US_Framework_EXPORT extern const std::string ACTIVATION_LAZY;
US_Framework_EXPORT extern const std::string FRAMEWORK_VERSION;
US_Framework_EXPORT extern const std::string FRAMEWORK_VENDOR;
US_Framework_EXPORT extern const std::string FRAMEWORK_STORAGE;
US_Framework_EXPORT extern const std::string FRAMEWORK_STORAGE_CLEAN;
US_Framework_EXPORT extern const std::string FRAMEWORK_STORAGE_CLEAN_ONFIRSTINIT;
US_Framework_EXPORT extern const std::string FRAMEWORK_THREADING_SUPPORT;
US_Framework_EXPORT extern const std::string FRAMEWORK_THREADING_SINGLE;
US_Framework_EXPORT extern const std::string FRAMEWORK_THREADING_MULTI;
US_Framework_EXPORT extern const std::string FRAMEWORK_LOG;
US_Framework_EXPORT extern const std::string FRAMEWORK_UUID;
US_Framework_EXPORT extern const std::string FRAMEWORK_WORKING_DIR;
/// A std::function<bool(Bundle const&)>, asked before a bundle's library is loaded at its
/// start: false (or an exception) refuses the start with a SecurityException.
US_Framework_EXPORT extern const std::string FRAMEWORK_BUNDLE_VALIDATION_FUNC;
/// A std::function<void()>, called on the caller's thread each time WaitForStop returns; it must
/// not throw.
US_Framework_EXPORT extern std::string const FRAMEWORK_EXTRA_SHUTDOWN_FUNC;
US_Framework_EXPORT extern const std::string LIBRARY_LOAD_OPTIONS;
US_Framework_EXPORT extern const std::string OBJECTCLASS;
US_Framework_EXPORT extern const std::string SERVICE_ID;
US_Framework_EXPORT extern const std::string SERVICE_PID;
US_Framework_EXPORT extern const std::string SERVICE_RANKING;
US_Framework_EXPORT extern const std::string SERVICE_VENDOR;
US_Framework_EXPORT extern const std::string SERVICE_DESCRIPTION;
US_Framework_EXPORT extern const std::string SERVICE_SCOPE;
// The scope strings are values rather than keys: a PrototypeServiceFactory, for one, is registered
// with the property "service.scope" set to SCOPE_PROTOTYPE.
US_Framework_EXPORT extern const std::string SCOPE_SINGLETON;
US_Framework_EXPORT extern const std::string SCOPE_BUNDLE;
US_Framework_EXPORT extern const std::string SCOPE_PROTOTYPE;
} // namespace Constants
} // namespace cppmicroservices

#endif
