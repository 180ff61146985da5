#pragma once

#include <cstdint>

// Counts the heap allocations made through operator new on the calling thread. The program that
// links AllocationCounter.cpp replaces the global operator new and delete; everything else in the
// process (the module, the host libraries, the framework) allocates through them too.
namespace benchsupport
{

std::uint64_t allocationsOnThisThread();

} // namespace benchsupport
