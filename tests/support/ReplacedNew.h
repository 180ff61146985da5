#pragma once

#include <cstddef>

// ReplacedNew.cpp replaces the global operator new and delete (plain, array, sized, nothrow) in
// the program it is linked into; every one of them allocates through this hook, which that
// program defines with its own policy (counting, failing on demand). A failure throws
// std::bad_alloc; the nothrow forms turn it into a null pointer. Memory is released with free,
// and each release is counted.
namespace velatest
{

void* replacedAllocate(std::size_t size);

// How many non-null pointers the replaced operator delete has released on this thread.
std::size_t replacedReleases() noexcept;

} // namespace velatest
