/*
 * Builds the exception by handing its message to std::runtime_error, which keeps its own copy,
 * with the destructor defined here as well.
 */
#include "cppmicroservices/servicecomponent/ComponentException.hpp"

namespace cppmicroservices::service::component
{

ComponentException::ComponentException(std::string const& message) : std::runtime_error(message) {}

ComponentException::ComponentException(char const* message) : std::runtime_error(message) {}

ComponentException::~ComponentException() = default;

} // namespace cppmicroservices::service::component
