#pragma once

// An independent reading of how the secure port is taken from its environment variable:
// white space skipped, an optional "+", the longest run of decimal digits, anything after
// ignored. No digits, a minus sign, or a number that is not a port (above 65535) gives 0.

#include <cstdint>
#include <optional>
#include <string>

namespace velafuzz
{

inline bool isCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// `value` is the variable's value, or nothing when the variable is absent.
inline std::uint16_t modelSecurePort(const std::optional<std::string>& value)
{
    if (!value)
    {
        return 0;
    }
    const std::string& text = *value;
    std::size_t i = 0;
    while (i < text.size() && isCSpace(text[i]))
    {
        ++i;
    }
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    {
        if (text[i] == '-')
        {
            return 0;
        }
        ++i;
    }
    std::uint64_t number = 0;
    bool digits = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        digits = true;
        number = number * 10 + static_cast<std::uint64_t>(text[i] - '0');
        if (number > 65535)
        {
            return 0; // not a port, whether or not it would fit in 32 bits
        }
    }
    return digits ? static_cast<std::uint16_t>(number) : 0;
}

} // namespace velafuzz
