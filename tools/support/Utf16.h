/*
 * Converts UTF-16 to UTF-8: toUtf8 walks the code units, joins each surrogate pair into one code
 * point and passes every result to appendUtf8, which picks the length of one to four bytes.
 */
#pragma once

#include <string>

namespace velasupport
{

namespace detail
{

// Does not check `code`: toUtf8 keeps surrogates away from it and passes nothing above 0x10FFFF.
inline void appendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80)
    {
        out.push_back(static_cast<char>(code));
    }
    else if (code < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
    else if (code < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

inline bool isHigh(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

inline bool isLow(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace detail

// UTF-16 text as UTF-8; an unpaired surrogate becomes U+FFFD.
inline std::string toUtf8(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char16_t unit = text[i];
        // The bounds test comes before text[i + 1], so a high surrogate at the very end counts as
        // unpaired.
        if (detail::isHigh(unit) && i + 1 < text.size() && detail::isLow(text[i + 1]))
        {
            // Each half carries ten bits: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600,
            // written as F0 9F 98 80.
            const char32_t code = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                  (static_cast<char32_t>(text[i + 1]) - 0xDC00);
            detail::appendUtf8(out, code);
            ++i;
        }
        else if (detail::isHigh(unit) || detail::isLow(unit))
        {
            detail::appendUtf8(out, 0xFFFD);
        }
        else
        {
            detail::appendUtf8(out, unit);
        }
    }
    return out;
}

} // namespace velasupport
