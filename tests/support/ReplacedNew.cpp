/*
 * Routes the global allocation operators to the program's replacedAllocate, and the delete
 * operators to one release function that counts and frees.
 */
#include "ReplacedNew.h"

#include <cstdlib>
#include <new>

namespace
{

// Per thread, so that a check of one call sees only that call's releases.
thread_local std::size_t t_releases = 0;

// Deleting null is legal and frees nothing, so it is not counted. The count goes to the thread
// that deletes, whichever thread allocated.
void release(void* memory) noexcept
{
    if (memory != nullptr)
    {
        ++t_releases;
    }
    // The memory must therefore come from malloc or a relative of it, which binds every definition
    // of replacedAllocate.
    std::free(memory);
}

} // namespace

std::size_t velatest::replacedReleases() noexcept
{
    return t_releases;
}

void* operator new(std::size_t size)
{
    return velatest::replacedAllocate(size);
}
void* operator new[](std::size_t size)
{
    return velatest::replacedAllocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // An exception leaving this noexcept function would end the program.
    try
    {
        return velatest::replacedAllocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return velatest::replacedAllocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}

void operator delete(void* memory) noexcept
{
    release(memory);
}
void operator delete[](void* memory) noexcept
{
    release(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    release(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    release(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    release(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept
{
    release(memory);
}
