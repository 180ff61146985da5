/*
 * Rethrows a stored exception so that the catch clauses can sort it by type.
 */
#include "util/ExceptionText.h"

namespace cppmicroservices
{

std::string ExceptionText(std::exception_ptr e)
{
    // Rethrowing a null exception_ptr is undefined behaviour.
    if (!e)
    {
        return std::string();
    }
    try
    {
        std::rethrow_exception(e);
    }
    catch (std::exception const& ex)
    {
        return ex.what();
    }
    catch (...)
    {
        return "unknown exception";
    }
}

} // namespace cppmicroservices
