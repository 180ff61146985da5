#include "cppmicroservices/servicecomponent/runtime/ServiceComponentRuntime.hpp"

namespace cppmicroservices::service::component::runtime
{

// Out of line so that the class's type information lives in one library.
ServiceComponentRuntime::~ServiceComponentRuntime() noexcept = default;

} // namespace cppmicroservices::service::component::runtime
