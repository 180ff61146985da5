/*
 * Hands its message to std::runtime_error, so what() returns it and handlers for that base catch
 * it.
 */
#include "cppmicroservices/IllegalStateException.h"

#include <utility>

namespace cppmicroservices
{

IllegalStateException::IllegalStateException(std::string msg) : std::runtime_error(std::move(msg))
{
}

IllegalStateException::~IllegalStateException() = default;

} // namespace cppmicroservices
