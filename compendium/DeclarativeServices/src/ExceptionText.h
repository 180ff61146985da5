#ifndef CPPMICROSERVICES_DS_EXCEPTIONTEXT_H
#define CPPMICROSERVICES_DS_EXCEPTIONTEXT_H

#include <exception>
#include <string>

namespace cppmicroservices::ds
{

/// The message of a caught exception for the log and for the errors Declarative Services
/// raises: what() for a std::exception, "unknown exception" for anything else.
std::string ExceptionText(std::exception_ptr e);

} // namespace cppmicroservices::ds

#endif
