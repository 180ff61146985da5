#include "cppmicroservices/servicecomponent/detail/ComponentInstance.hpp"

namespace cppmicroservices::service::component::detail
{

// Out of line so that the class's type information lives in one library.
ComponentInstance::~ComponentInstance() noexcept = default;

} // namespace cppmicroservices::service::component::detail
