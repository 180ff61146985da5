#pragma once

#include "rcf/ApplicationService.h"

#include <cppmicroservices/BundleContext.h>

#include <memory>

namespace servicehost
{

// The bundle's rcf::ApplicationService, the one with the property mode = vela. Throws
// std::runtime_error when none is registered or Declarative Services could not create it.
std::shared_ptr<rcf::ApplicationService>
obtainApplicationService(cppmicroservices::BundleContext context);

} // namespace servicehost
