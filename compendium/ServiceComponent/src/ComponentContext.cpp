#include "cppmicroservices/servicecomponent/ComponentContext.hpp"

namespace cppmicroservices::service::component
{

// Out of line so that the class's type information lives in one library.
ComponentContext::~ComponentContext() noexcept = default;

} // namespace cppmicroservices::service::component
