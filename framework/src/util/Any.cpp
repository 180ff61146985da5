/*
 * Renders values as plain text, JSON or C++ source. The methods of Any deal with the empty case
 * and pass the rest to the held content. The overloads here write strings, bools and nested Any
 * values; a nested one calls back into Any with the same increment and indent, so the layout
 * carries on through the levels.
 */
#include "cppmicroservices/Any.h"

#include <iomanip>

namespace cppmicroservices
{

namespace detail
{

// Writes the text in quotes with JSON escapes. Bytes from 0x20 up, UTF-8 sequences among them,
// pass through unchanged.
void WriteJsonString(std::ostream& o, std::string const& text)
{
    static char const hex[] = "0123456789abcdef";
    o << '"';
    for (char c : text)
    {
        // Where char is signed, a byte such as 0xC3 is negative and would be taken for a control
        // character.
        auto const u = static_cast<unsigned char>(c);
        switch (c)
        {
        case '"':
            o << "\\\"";
            break;
        case '\\':
            o << "\\\\";
            break;
        case '\b':
            o << "\\b";
            break;
        case '\f':
            o << "\\f";
            break;
        case '\n':
            o << "\\n";
            break;
        case '\r':
            o << "\\r";
            break;
        case '\t':
            o << "\\t";
            break;
        default:
            if (u < 0x20)
            {
                o << "\\u00" << hex[u >> 4] << hex[u & 0x0f];
            }
            else
            {
                o << c;
            }
        }
    }
    o << '"';
}

// An increment of 0 means compact output: no line break is written, whatever the indent.
void WriteJsonNewline(std::ostream& o, std::uint8_t increment, std::int32_t indent)
{
    if (increment == 0)
    {
        return;
    }
    o << '\n';
    if (indent > 0)
    {
        o << std::string(static_cast<std::size_t>(indent), ' ');
    }
}

// Writes up to 12 significant digits under default flags, so a third gives 0.333333333333, then
// restores the stream's settings for the caller.
void WriteFloating(std::ostream& o, long double value)
{
    auto const flags = o.flags();
    auto const precision = o.precision();
    o << std::setprecision(12) << value;
    o.flags(flags);
    o.precision(precision);
}

} // namespace detail

std::ostream& any_value_to_string(std::ostream& o, std::string const& value)
{
    return o << value;
}

std::ostream& any_value_to_string(std::ostream& o, Any const& value)
{
    return o << value.ToString();
}

std::ostream& any_value_to_json(std::ostream& o, bool value, std::uint8_t, std::int32_t)
{
    return o << (value ? "true" : "false");
}

std::ostream& any_value_to_json(std::ostream& o, std::string const& value, std::uint8_t,
                                std::int32_t)
{
    detail::WriteJsonString(o, value);
    return o;
}

std::ostream& any_value_to_json(std::ostream& o, Any const& value, std::uint8_t increment,
                                std::int32_t indent)
{
    return o << value.ToJSON(increment, indent);
}

std::ostream& any_value_to_cpp(std::ostream& o, bool value, std::uint8_t, std::int32_t)
{
    return o << (value ? "true" : "false");
}

std::ostream& any_value_to_cpp(std::ostream& o, std::string const& value, std::uint8_t,
                               std::int32_t)
{
    // The wrapper makes the expression a std::string; a bare literal would be a character array.
    o << "std::string(";
    detail::WriteJsonString(o, value);
    return o << ')';
}

std::ostream& any_value_to_cpp(std::ostream& o, Any const& value, std::uint8_t increment,
                               std::int32_t indent)
{
    return o << value.ToCPP(increment, indent);
}

Any::Any() = default;

// Throws std::logic_error for an empty Any, where ToStringNoExcept returns an empty string.
std::string Any::ToString() const
{
    if (Empty())
    {
        throw std::logic_error("empty any");
    }
    return _content->ToString();
}

std::string Any::ToStringNoExcept() const
{
    if (Empty())
    {
        return {};
    }
    try
    {
        return _content->ToString();
    }
    catch (...)
    {
        // A nested empty Any or a throwing operator<<: nothing sensible to show.
        return {};
    }
}

std::string Any::ToJSON(bool prettyPrint) const
{
    // Pretty printing starts at indent 4 and goes 4 deeper per level.
    return prettyPrint ? ToJSON(4, 4) : ToJSON(0, 0);
}

std::string Any::ToJSON(std::uint8_t increment, std::int32_t indent) const
{
    return Empty() ? std::string("null") : _content->ToJSON(increment, indent);
}

std::string Any::ToCPP(bool prettyPrint) const
{
    return prettyPrint ? ToCPP(4, 4) : ToCPP(0, 0);
}

std::string Any::ToCPP(std::uint8_t increment, std::int32_t indent) const
{
    return Empty() ? std::string("Any()") : _content->ToCPP(increment, indent);
}

} // namespace cppmicroservices
