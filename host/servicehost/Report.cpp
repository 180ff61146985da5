#include "Report.h"

#include "WriteAll.h"

#include <atomic>
#include <cerrno>

#include <unistd.h>

namespace servicehost
{

namespace
{

std::atomic<int> g_firstWriteError{0};

void writeLine(const std::string& prefix, const std::string& text)
{
    std::string line = prefix;
    line.reserve(prefix.size() + text.size() + 1);
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        line.push_back(byte < 0x20 || byte == 0x7f ? ' ' : c);
    }
    line.push_back('\n');

    // A report that cannot be written does not stop the host; its exit status tells instead.
    if (!velasupport::writeAll(STDERR_FILENO, line))
    {
        int none = 0;
        g_firstWriteError.compare_exchange_strong(none, errno);
    }
}

} // namespace

void report(const std::string& text)
{
    writeLine("servicehost: ", text);
}

void reportError(const std::string& text)
{
    writeLine("servicehost: error: ", text);
}

int firstReportWriteError()
{
    return g_firstWriteError.load();
}

} // namespace servicehost
