/*
 * Defines the strings shared across the framework: property keys, and some of the fixed values
 * that go with them. They are std::string objects built at run time, so static initializers in
 * other source files must not count on them being ready. A const at namespace scope is local to
 * its source file unless declared extern before, so the include has to stay above the definitions.
 */
#include "cppmicroservices/Constants.h"

namespace cppmicroservices
{
namespace Constants
{
const std::string SYSTEM_BUNDLE_LOCATION = "System Bundle";
const std::string SYSTEM_BUNDLE_SYMBOLICNAME = "system_bundle";
const std::string BUNDLE_ACTIVATOR = "bundle.activator";
const std::string BUNDLE_CATEGORY = "bundle.category";
const std::string BUNDLE_COPYRIGHT = "bundle.copyright";
const std::string BUNDLE_DESCRIPTION = "bundle.description";
const std::string BUNDLE_MANIFESTVERSION = "bundle.manifest_version";
const std::string BUNDLE_NAME = "bundle.name";
const std::string BUNDLE_VENDOR = "bundle.vendor";
const std::string BUNDLE_VERSION = "bundle.version";
const std::string BUNDLE_DOCURL = "bundle.doc_url";
const std::string BUNDLE_CONTACTADDRESS = "bundle.contact_address";
const std::string BUNDLE_SYMBOLICNAME = "bundle.symbolic_name";
const std::string BUNDLE_LOCALIZATION = "bundle.localization";
const std::string BUNDLE_LOCALIZATION_DEFAULT_BASENAME = "US-INF/l10n/bundle";
const std::string BUNDLE_ACTIVATIONPOLICY = "bundle.activation_policy";
// A value, not a key. The case-insensitive AnyMap ignores case in its keys only, so values have to
// be compared in their exact spelling.
const std::string ACTIVATION_LAZY = "lazy";
const std::string FRAMEWORK_VERSION = "org.cppmicroservices.framework.version";
const std::string FRAMEWORK_VENDOR = "org.cppmicroservices.framework.vendor";
const std::string FRAMEWORK_STORAGE = "org.cppmicroservices.framework.storage";
const std::string FRAMEWORK_STORAGE_CLEAN = "org.cppmicroservices.framework.storage.clean";
// Mixed case, unlike the keys around it, and part of the value.
const std::string FRAMEWORK_STORAGE_CLEAN_ONFIRSTINIT = "onFirstInit";
const std::string FRAMEWORK_THREADING_SUPPORT = "org.cppmicroservices.framework.threading.support";
const std::string FRAMEWORK_THREADING_SINGLE = "single";
const std::string FRAMEWORK_THREADING_MULTI = "multi";
const std::string FRAMEWORK_LOG = "org.cppmicroservices.framework.log";
const std::string FRAMEWORK_UUID = "org.cppmicroservices.framework.uuid";
const std::string FRAMEWORK_WORKING_DIR = "org.cppmicroservices.framework.working.dir";
const std::string FRAMEWORK_BUNDLE_VALIDATION_FUNC =
    "org.cppmicroservices.framework.bundle.validation.function";
std::string const FRAMEWORK_EXTRA_SHUTDOWN_FUNC =
    "org.cppmicroservices.framework.shutdown.function";
const std::string LIBRARY_LOAD_OPTIONS = "org.cppmicroservices.library.load.options";
const std::string OBJECTCLASS = "objectclass";
// When such a key is stored whole in an AnyMap, at or find reaches it; AtCompoundKey would split
// it and look for "service" first.
const std::string SERVICE_ID = "service.id";
const std::string SERVICE_PID = "service.pid";
const std::string SERVICE_RANKING = "service.ranking";
const std::string SERVICE_VENDOR = "service.vendor";
const std::string SERVICE_DESCRIPTION = "service.description";
const std::string SERVICE_SCOPE = "service.scope";
const std::string SCOPE_SINGLETON = "singleton";
const std::string SCOPE_BUNDLE = "bundle";
const std::string SCOPE_PROTOTYPE = "prototype";
} // namespace Constants
} // namespace cppmicroservices
