// readSecurePort against the model of the port's reading. The bytes are the value of
// TX_NEXA_CONNECTOR_SECURE_PORT (none: the variable is absent); a different port aborts.
#include "checks/SecurePortCheck.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string mismatch = velafuzz::checkSecurePort(data, size);
    if (!mismatch.empty())
    {
        std::fprintf(stderr, "MISMATCH: %s\n", mismatch.c_str());
        std::abort();
    }
    return 0;
}
