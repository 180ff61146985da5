/*
 * Rethrows the exception to find out its type, which std::exception_ptr does not reveal; the
 * pointer must not be null.
 */
#include "ExceptionText.h"

namespace cppmicroservices::ds
{

std::string ExceptionText(std::exception_ptr e)
{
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

} // namespace cppmicroservices::ds
