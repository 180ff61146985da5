/*
 * Defines once the strings that the header declares extern. The header must be included here,
 * because its declarations give these constants external linkage; a const at namespace scope would
 * otherwise be local to this file.
 */
#include "cppmicroservices/servicecomponent/ComponentConstants.hpp"

namespace cppmicroservices::service::component::ComponentConstants
{

const std::string SERVICE_COMPONENT = "scr";
const std::string COMPONENT_NAME = "component.name";
const std::string COMPONENT_ID = "component.id";
const std::string COMPONENT_FACTORY = "component.factory";
const std::string REFERENCE_TARGET_SUFFIX = ".target";
const std::string REFERENCE_SCOPE_PROTOTYPE_REQUIRED = "prototype_required";
const std::string CONFIG_POLICY_IGNORE = "ignore";
const std::string CONFIG_POLICY_OPTIONAL = "optional";
const std::string CONFIG_POLICY_REQUIRE = "require";

} // namespace cppmicroservices::service::component::ComponentConstants
