#ifndef CPPMICROSERVICES_SERVICECOMPONENT_COMPONENTCONSTANTS_HPP
#define CPPMICROSERVICES_SERVICECOMPONENT_COMPONENTCONSTANTS_HPP

#include "cppmicroservices/servicecomponent/ServiceComponentExport.h"

#include <string>

namespace cppmicroservices::service::component::ComponentConstants
{

// Manifest key of the component descriptions: "scr".
US_ServiceComponent_EXPORT extern const std::string SERVICE_COMPONENT;
// Component property keys: "component.name", "component.id", "component.factory".
US_ServiceComponent_EXPORT extern const std::string COMPONENT_NAME;
US_ServiceComponent_EXPORT extern const std::string COMPONENT_ID;
US_ServiceComponent_EXPORT extern const std::string COMPONENT_FACTORY;
// Suffix of the component property "<reference name>.target": ".target". Our Declarative
// Services reads a reference's target filter from the manifest only.
US_ServiceComponent_EXPORT extern const std::string REFERENCE_TARGET_SUFFIX;
US_ServiceComponent_EXPORT extern const std::string REFERENCE_SCOPE_PROTOTYPE_REQUIRED;
// Configuration policies: "ignore", "optional", "require".
US_ServiceComponent_EXPORT extern const std::string CONFIG_POLICY_IGNORE;
US_ServiceComponent_EXPORT extern const std::string CONFIG_POLICY_OPTIONAL;
US_ServiceComponent_EXPORT extern const std::string CONFIG_POLICY_REQUIRE;

} // namespace cppmicroservices::service::component::ComponentConstants

#endif // CPPMICROSERVICES_SERVICECOMPONENT_COMPONENTCONSTANTS_HPP
