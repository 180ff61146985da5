#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace velasupport
{

// How many bytes of an input an error line shows at most.
constexpr std::size_t kQuotedLength = 200;

namespace detail
{

// Bytes outside printable ASCII as \xNN, and inside quotes '"' and '\' too, so that the quoted
// span is exact; cut after kQuotedLength bytes, with a note of the whole size.
inline std::string escapeAndCut(std::string_view input, bool inQuotes)
{
    const std::string_view shown = input.substr(0, kQuotedLength);
    std::string out = inQuotes ? "\"" : "";
    for (const char c : shown)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && !(inQuotes && (c == '"' || c == '\\')))
        {
            out.push_back(c);
        }
        else
        {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        }
    }
    if (inQuotes)
    {
        out.push_back('"');
    }
    if (shown.size() < input.size())
    {
        out += " (cut to the first " + std::to_string(kQuotedLength) + " of " +
               std::to_string(input.size()) + " bytes)";
    }
    return out;
}

} // namespace detail

// A piece of input as an error line shows it: in double quotes, with every byte outside
// printable ASCII (and '"' and '\') written as \xNN, so that the line shows exactly what was at
// fault and stays one line. Input longer than kQuotedLength bytes is cut there, and the line
// says so and gives the whole size: a 128 KB argument must not become a 128 KB error line.
inline std::string quoted(std::string_view input)
{
    return detail::escapeAndCut(input, true);
}

// The same without the quotes and with '"' and '\' as they are, for text that carries quotes of
// its own (a JSON value) or is no value at all (a key path, a parser's message).
inline std::string shown(std::string_view input)
{
    return detail::escapeAndCut(input, false);
}

} // namespace velasupport
