#include "AllocationCounter.h"
#include "ReplacedNew.h"

#include <cstdlib>
#include <new>

namespace
{

// Per thread, so that counting costs no atomic operation and a run measured on one thread is not
// disturbed by the framework's own threads.
thread_local std::uint64_t t_allocations = 0;

void* allocate(std::size_t size)
{
    ++t_allocations;
    if (size == 0)
    {
        size = 1;
    }
    for (;;)
    {
        if (void* memory = std::malloc(size))
        {
            return memory;
        }
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
        {
            throw std::bad_alloc();
        }
        handler();
    }
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    ++t_allocations;
    std::size_t align = static_cast<std::size_t>(alignment);
    if (align < sizeof(void*))
    {
        align = sizeof(void*);
    }
    void* memory = nullptr;
    if (posix_memalign(&memory, align, size == 0 ? 1 : size) != 0)
    {
        throw std::bad_alloc();
    }
    return memory;
}

} // namespace

namespace benchsupport
{

std::uint64_t allocationsOnThisThread()
{
    return t_allocations;
}

} // namespace benchsupport

// The plain, array and nothrow forms come from ReplacedNew.cpp through this hook; the aligned ones
// are replaced here, since the counted programs allocate over-aligned objects too.
void* velatest::replacedAllocate(std::size_t size)
{
    return allocate(size);
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}

void operator delete(void* memory, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free(memory);
}
