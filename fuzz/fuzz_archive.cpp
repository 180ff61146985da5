// The framework's archive and manifest reader on arbitrary bytes: results or documented errors
// only. ASan and UBSan in this build catch reads outside the input and undefined behaviour;
// libFuzzer's -timeout catches a hang.
#include "checks/ArchiveCheck.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string finding = velafuzz::checkArchive(data, size);
    if (!finding.empty())
    {
        std::fprintf(stderr, "FINDING: %s\n", finding.c_str());
        std::abort();
    }
    return 0;
}
