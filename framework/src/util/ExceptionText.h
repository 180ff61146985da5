#ifndef CPPMICROSERVICES_SRC_EXCEPTIONTEXT_H
#define CPPMICROSERVICES_SRC_EXCEPTIONTEXT_H

#include <exception>
#include <string>

namespace cppmicroservices
{

/// The message of a caught exception for logs and event texts: what() for a std::exception,
/// "unknown exception" for anything else, and an empty string for no exception.
std::string ExceptionText(std::exception_ptr e);

} // namespace cppmicroservices

#endif
