/*
 * Renders the value held in an Any as plain text, JSON or C++ source. The Any methods deal with
 * the empty case and pass the rest to the held content, while the any_value_to_* overloads cover
 * bool, std::string and a nested Any; the last one calls back into the Any methods, so nested
 * values recurse. The increment is the number of spaces added per level and the indent is the
 * current column, and both are handed down through the recursion.
 */
#include "cppmicroservices/Any.h"

#include "cppmicroservices/ServiceInterface.h"

#include <stdexcept>

namespace cppmicroservices
{

namespace
{

void WriteJsonString(std::ostream& o, std::string const& text)
{
    static char const hex[] = "0123456789abcdef";
    o << '"';
    for (char c : text)
    {
        // Unsigned, because where char is signed the bytes from 0x80 up are negative and would
        // pass the 0x20 test below; as it is, UTF-8 sequences go out unchanged.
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

} // namespace

namespace detail
{
void ThrowBadAnyCastException(std::string const& funcName, std::type_info const& source,
                              std::type_info const& target)
{
    throw BadAnyCastException("cppmicroservices::BadAnyCastException: " + funcName +
                              ": Failed to convert from cppmicroservices::Any type " +
                              GetDemangledName(source) + " to target type " +
                              GetDemangledName(target));
}
} // namespace detail

std::ostream& newline_and_indent(std::ostream& os, uint8_t const increment, int32_t const indent)
{
    // An increment of 0 asks for compact output, so not even the line break is written.
    if (increment == 0)
    {
        return os;
    }
    os << '\n';
    // A negative indent cast to size_t would ask for a huge string.
    if (indent > 0)
    {
        os << std::string(static_cast<std::size_t>(indent), ' ');
    }
    return os;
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
    WriteJsonString(o, value);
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
    // Wrapped so that the generated expression is a std::string and not a char array; the quoting
    // is shared with JSON.
    o << "std::string(";
    WriteJsonString(o, value);
    return o << ')';
}

std::ostream& any_value_to_cpp(std::ostream& o, Any const& value, std::uint8_t increment,
                               std::int32_t indent)
{
    return o << value.ToCPP(increment, indent);
}

Any::Any() = default;

std::string Any::ToString() const
{
    if (Empty())
    {
        // Plain text has no word for an empty Any, whereas ToJSON and ToCPP write null.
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
    // Pretty printing starts at column 4, and AnyMap hands its entries' values one increment more,
    // so 8 at the next level.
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
    return Empty() ? std::string("null") : _content->ToCPP(increment, indent);
}

} // namespace cppmicroservices
