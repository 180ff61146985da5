// parseRealmId against the model of the "--realm-id" rules. The bytes are an argument list
// with 0x00 between elements; a difference in result or error kind aborts.
#include "checks/RealmIdCheck.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string mismatch = velafuzz::checkRealmId(data, size);
    if (!mismatch.empty())
    {
        std::fprintf(stderr, "MISMATCH: %s\n", mismatch.c_str());
        std::abort();
    }
    return 0;
}
