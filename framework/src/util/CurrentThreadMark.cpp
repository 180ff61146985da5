#include "cppmicroservices/detail/TrackedItems.h"

#include <cstring>
#include <thread>

namespace cppmicroservices
{
namespace detail
{

std::uint64_t CurrentThreadMark() noexcept
{
    // The thread's id, which no other live thread has. No thread_local: the library may be
    // loaded with dlopen, where a thread-local lives in dynamic TLS.
    static_assert(sizeof(std::thread::id) <= sizeof(std::uint64_t), "a thread id is bigger");
    std::thread::id const id = std::this_thread::get_id();
    std::uint64_t mark = 0;
    std::memcpy(&mark, &id, sizeof(id));
    return mark;
}

} // namespace detail
} // namespace cppmicroservices
