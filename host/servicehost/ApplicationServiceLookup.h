#pragma once

#include "rcf/ApplicationService.h"

#include <cppmicroservices/BundleContext.h>

#include <memory>
#include <string>

namespace servicehost
{

// The bundle's rcf::ApplicationService, the one with the property mode = vela. Throws
// std::runtime_error when none is registered or Declarative Services could not create it; in
// the latter case the message carries the dynamic loader's reason when it refuses `modulePath`.
std::shared_ptr<rcf::ApplicationService>
obtainApplicationService(cppmicroservices::BundleContext context, const std::string& modulePath);

} // namespace servicehost
