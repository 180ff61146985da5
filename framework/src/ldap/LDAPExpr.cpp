#include "ldap/LDAPExpr.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <list>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <type_traits>

namespace cppmicroservices::ldap
{

namespace
{

bool IsSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

char Lower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Lower-cased with all whitespace removed, for ~=.
std::string Normalize(std::string const& s)
{
    std::string out;
    out.reserve(s.size());
    for (char c : s)
    {
        if (!IsSpace(c))
        {
            out.push_back(Lower(c));
        }
    }
    return out;
}

void AppendEscaped(std::string& out, std::string const& s)
{
    for (char c : s)
    {
        if (c == '\\' || c == '(' || c == ')' || c == '*')
        {
            out.push_back('\\');
        }
        out.push_back(c);
    }
}

// The filter text as strtol reads it (leading blanks, a sign, decimal digits; the rest ignored).
// Nothing when there are no digits or the number does not fit a long.
std::optional<long> ReadInteger(std::string const& text)
{
    char const* const start = text.c_str();
    char* end = nullptr;
    errno = 0;
    long const value = std::strtol(start, &end, 10);
    if (end == start || errno == ERANGE)
    {
        return std::nullopt;
    }
    return value;
}

} // namespace

// ---- parsing ------------------------------------------------------------------------------

class LDAPExpr::Parser
{
public:
    explicit Parser(std::string const& text) : text(text) {}

    LDAPExpr ParseAll()
    {
        if (text.empty())
        {
            Fail("Null query");
        }
        LDAPExpr expr = ParseFilter(1);
        std::string const rest = text.substr(pos);
        if (!std::all_of(rest.begin(), rest.end(), IsSpace))
        {
            Fail("Trailing garbage '" + rest + "'");
        }
        return expr;
    }

private:
    [[noreturn]] void Fail(std::string const& reason) const
    {
        throw std::invalid_argument(reason + ": " + text.substr(pos));
    }

    void SkipSpace()
    {
        while (pos < text.size() && IsSpace(text[pos]))
        {
            ++pos;
        }
    }

    // The character at the current position; running out of text is an error wherever a
    // character is still needed.
    char Peek() const
    {
        if (pos >= text.size())
        {
            Fail("Unexpected end of query");
        }
        return text[pos];
    }

    LDAPExpr ParseFilter(int depth)
    {
        SkipSpace();
        if (depth > MaxDepth)
        {
            Fail("Query nested too deeply");
        }
        if (Peek() != '(')
        {
            Fail("Malformed query");
        }
        ++pos;
        SkipSpace();
        char const c = Peek();
        if (c != '&' && c != '|' && c != '!')
        {
            return ParseItem();
        }
        ++pos;
        LDAPExpr expr;
        expr.op = c == '&' ? Op::And : (c == '|' ? Op::Or : Op::Not);
        // At least one operand: where none starts, the '(' is missing. A '!' with more than one
        // is refused once its ')' is read, as the library does.
        do
        {
            expr.children.push_back(ParseFilter(depth + 1));
            SkipSpace();
        } while (Peek() == '(');
        if (Peek() != ')')
        {
            Fail("Malformed query");
        }
        ++pos;
        if (expr.op == Op::Not && expr.children.size() != 1)
        {
            Fail("Malformed query");
        }
        return expr;
    }

    LDAPExpr ParseItem()
    {
        LDAPExpr expr;
        std::size_t const start = pos;
        while (std::string_view("()<>=~").find(Peek()) == std::string_view::npos)
        {
            ++pos;
        }
        std::size_t end = pos;
        while (end > start && IsSpace(text[end - 1]))
        {
            --end;
        }
        if (end == start)
        {
            Fail("Malformed query");
        }
        expr.attribute = text.substr(start, end - start);

        char const c = text[pos];
        if (c == '=')
        {
            pos += 1;
            expr.op = Op::Equal;
        }
        else if ((c == '~' || c == '>' || c == '<') && pos + 1 < text.size() &&
                 text[pos + 1] == '=')
        {
            pos += 2;
            expr.op = c == '~' ? Op::Approx : (c == '>' ? Op::Greater : Op::Less);
        }
        else
        {
            Fail("Undefined operator");
        }
        ParseValue(expr);
        ++pos; // the item's ')'
        return expr;
    }

    // Up to the ')' that closes the item: balanced unescaped parentheses belong to the value;
    // unescaped stars split it into the parts of a pattern.
    void ParseValue(LDAPExpr& expr)
    {
        expr.parts.assign(1, std::string());
        std::size_t open = 0;
        for (char c = Peek(); c != ')' || open > 0; c = Peek())
        {
            ++pos;
            if (c == '\\')
            {
                expr.parts.back().push_back(Peek());
                ++pos;
                continue;
            }
            if (c == '*')
            {
                expr.parts.emplace_back();
                continue;
            }
            if (c == '(')
            {
                ++open;
            }
            else if (c == ')')
            {
                --open;
            }
            expr.parts.back().push_back(c);
        }
        for (std::size_t i = 0; i < expr.parts.size(); ++i)
        {
            expr.text += (i == 0 ? "" : "*") + expr.parts[i];
        }
    }

    std::string const& text;
    std::size_t pos = 0;
};

LDAPExpr LDAPExpr::Parse(std::string const& filter)
{
    return Parser(filter).ParseAll();
}

// ---- printing -----------------------------------------------------------------------------

std::string LDAPExpr::ToString() const
{
    std::string out;
    Print(out);
    return out;
}

void LDAPExpr::Print(std::string& out) const
{
    out.push_back('(');
    switch (op)
    {
    case Op::And:
    case Op::Or:
    case Op::Not:
        out.push_back(op == Op::And ? '&' : (op == Op::Or ? '|' : '!'));
        for (auto const& child : children)
        {
            child.Print(out);
        }
        break;
    default:
        out += attribute;
        out +=
            op == Op::Equal ? "=" : (op == Op::Approx ? "~=" : (op == Op::Greater ? ">=" : "<="));
        for (std::size_t i = 0; i < parts.size(); ++i)
        {
            if (i != 0)
            {
                out.push_back('*');
            }
            AppendEscaped(out, parts[i]);
        }
        break;
    }
    out.push_back(')');
}

// ---- matching -----------------------------------------------------------------------------

bool LDAPExpr::IsPresence() const
{
    return op == Op::Equal && parts.size() == 2 && parts[0].empty() && parts[1].empty();
}

bool LDAPExpr::Evaluate(Lookup const& lookup) const
{
    switch (op)
    {
    case Op::And:
        return std::all_of(children.begin(), children.end(),
                           [&](LDAPExpr const& c) { return c.Evaluate(lookup); });
    case Op::Or:
        return std::any_of(children.begin(), children.end(),
                           [&](LDAPExpr const& c) { return c.Evaluate(lookup); });
    case Op::Not:
        return !children.front().Evaluate(lookup);
    default:
    {
        Any const* found = lookup(attribute);
        if (found == nullptr || found->Empty())
        {
            return false;
        }
        return IsPresence() || MatchValue(*found);
    }
    }
}

bool LDAPExpr::MatchWildcard(std::string const& s) const
{
    // parts = prefix, middles..., suffix; each middle is found leftmost, which never loses a
    // match for a pattern of plain stars.
    std::string const& prefix = parts.front();
    std::string const& suffix = parts.back();
    if (s.size() < prefix.size() + suffix.size() || s.compare(0, prefix.size(), prefix) != 0 ||
        s.compare(s.size() - suffix.size(), suffix.size(), suffix) != 0)
    {
        return false;
    }
    std::size_t pos = prefix.size();
    std::size_t const limit = s.size() - suffix.size();
    for (std::size_t i = 1; i + 1 < parts.size(); ++i)
    {
        std::size_t const found = s.find(parts[i], pos);
        if (found == std::string::npos || found + parts[i].size() > limit)
        {
            return false;
        }
        pos = found + parts[i].size();
    }
    return true;
}

bool LDAPExpr::MatchString(std::string const& s) const
{
    switch (op)
    {
    case Op::Equal:
        return parts.size() == 1 ? s == text : MatchWildcard(s);
    case Op::Approx:
        return Normalize(s) == Normalize(text);
    case Op::Greater:
        return s >= text;
    case Op::Less:
        return s <= text;
    default:
        return false;
    }
}

// Equality only: the filter text, ignoring case, must begin "true" or "false" as the value is
// (so "t" and "" match true).
bool LDAPExpr::MatchBool(bool value) const
{
    if (op != Op::Equal && op != Op::Approx)
    {
        return false;
    }
    std::string const word = value ? "true" : "false";
    return text.size() <= word.size() && std::equal(text.begin(), text.end(), word.begin(),
                                                    [](char a, char b) { return Lower(a) == b; });
}

// The filter's number is converted to the property's type, as the library does: for an
// unsigned property "-1" is its greatest value, and for a short one 65536 is 0.
template <class T>
bool LDAPExpr::MatchInteger(T value) const
{
    std::optional<long> const read = ReadInteger(text);
    if (!read)
    {
        return false;
    }
    T const filter = static_cast<T>(*read);
    switch (op)
    {
    case Op::Equal:
    case Op::Approx:
        return value == filter;
    case Op::Greater:
        return value >= filter;
    case Op::Less:
        return value <= filter;
    default:
        return false;
    }
}

template <class T>
bool LDAPExpr::MatchFloating(T value) const
{
    char const* const start = text.c_str();
    char* end = nullptr;
    T const filter = static_cast<T>(std::strtod(start, &end));
    if (end == start)
    {
        return false;
    }
    switch (op)
    {
    case Op::Equal:
    case Op::Approx:
        return std::fabs(value - filter) < std::numeric_limits<T>::epsilon();
    case Op::Greater:
        return value >= filter;
    case Op::Less:
        return value <= filter;
    default:
        return false;
    }
}

bool LDAPExpr::MatchValue(Any const& v) const
{
    auto const& type = v.Type();
    if (type == typeid(std::string))
    {
        return MatchString(*any_cast<std::string>(&v));
    }
    if (type == typeid(char))
    {
        return MatchString(std::string(1, *any_cast<char>(&v)));
    }
    if (type == typeid(std::vector<std::string>))
    {
        auto const& c = *any_cast<std::vector<std::string>>(&v);
        return std::any_of(c.begin(), c.end(),
                           [this](std::string const& e) { return MatchString(e); });
    }
    if (type == typeid(std::list<std::string>))
    {
        auto const& c = *any_cast<std::list<std::string>>(&v);
        return std::any_of(c.begin(), c.end(),
                           [this](std::string const& e) { return MatchString(e); });
    }
    if (type == typeid(std::vector<Any>))
    {
        auto const& c = *any_cast<std::vector<Any>>(&v);
        return std::any_of(c.begin(), c.end(),
                           [this](Any const& e) { return !e.Empty() && MatchValue(e); });
    }
    if (type == typeid(bool))
    {
        return MatchBool(*any_cast<bool>(&v));
    }
    if (type == typeid(int))
    {
        return MatchInteger(*any_cast<int>(&v));
    }
    if (type == typeid(long))
    {
        return MatchInteger(*any_cast<long>(&v));
    }
    if (type == typeid(long long))
    {
        return MatchInteger(*any_cast<long long>(&v));
    }
    if (type == typeid(short))
    {
        return MatchInteger(*any_cast<short>(&v));
    }
    if (type == typeid(unsigned int))
    {
        return MatchInteger(*any_cast<unsigned int>(&v));
    }
    if (type == typeid(unsigned long))
    {
        return MatchInteger(*any_cast<unsigned long>(&v));
    }
    if (type == typeid(unsigned long long))
    {
        return MatchInteger(*any_cast<unsigned long long>(&v));
    }
    if (type == typeid(unsigned short))
    {
        return MatchInteger(*any_cast<unsigned short>(&v));
    }
    if (type == typeid(unsigned char))
    {
        return MatchInteger(*any_cast<unsigned char>(&v));
    }
    if (type == typeid(double))
    {
        return MatchFloating(*any_cast<double>(&v));
    }
    if (type == typeid(float))
    {
        return MatchFloating(*any_cast<float>(&v));
    }
    // Other types (signed char, long double, containers of numbers, maps, ...) match only by
    // presence.
    return false;
}

} // namespace cppmicroservices::ldap
