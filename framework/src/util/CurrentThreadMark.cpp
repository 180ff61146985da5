#include "cppmicroservices/detail/TrackedItems.h"

namespace cppmicroservices
{
namespace detail
{

void const* CurrentThreadMark() noexcept
{
    // One object per live thread: its address tells threads apart in every module.
    static thread_local char const mark = 0;
    return &mark;
}

} // namespace detail
} // namespace cppmicroservices
