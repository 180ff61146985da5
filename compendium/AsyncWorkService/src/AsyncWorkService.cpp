#include "cppmicroservices/asyncworkservice/AsyncWorkService.hpp"

namespace cppmicroservices::async
{

// Out of line so that the class's type information lives in one library.
AsyncWorkService::~AsyncWorkService() noexcept = default;

} // namespace cppmicroservices::async
