/*
 * Builds each report in memory as a complete line, then passes it straight to write, with no stdio
 * buffer between.
 */
#include "Report.h"

#include <cerrno>
#include <unistd.h>

namespace servicehost
{

namespace
{

void writeLine(const std::string& prefix, const std::string& text)
{
    std::string line = prefix;
    line.reserve(prefix.size() + text.size() + 1);
    for (const char c : text)
    {
        // Plain char may be signed: a UTF-8 byte such as 0xC3 would then be negative, compare
        // below 0x20 and become a space.
        const auto byte = static_cast<unsigned char>(c);
        line.push_back(byte < 0x20 || byte == 0x7f ? ' ' : c);
    }
    line.push_back('\n');

    // A report is best effort: a closed or full stderr must not stop the host.
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0)
    {
        const ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return;
        }
        // After a partial write, the next turn sends only the remaining bytes.
        data += written;
        left -= static_cast<std::size_t>(written);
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

} // namespace servicehost
