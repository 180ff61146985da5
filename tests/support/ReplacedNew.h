#pragma once

#include <cstddef>

// ReplacedNew.cpp replaces the global operator new and delete (plain, array, sized, nothrow) in
// the program it is linked into; every one of them allocates through this hook, which that
// program defines with its own policy (counting, failing on demand). A failure throws
// std::bad_alloc; the nothrow forms turn it into a null pointer. Memory is released with free.
namespace velatest
{

void* replacedAllocate(std::size_t size);

} // namespace velatest
