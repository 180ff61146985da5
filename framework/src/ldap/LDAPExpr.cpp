#include "ldap/LDAPExpr.h"

#include "cppmicroservices/AnyMap.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <list>
#include <set>
#include <stdexcept>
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

std::string Trim(std::string const& s)
{
    auto first = std::find_if_not(s.begin(), s.end(), IsSpace);
    auto last = std::find_if_not(s.rbegin(), s.rend(), IsSpace).base();
    return first < last ? std::string(first, last) : std::string();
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

// The filter text read as the property's own type; false when it does not parse as one.
template <class T>
bool ParseNumber(std::string const& text, T& out)
{
    std::string const s = Trim(text);
    if (s.empty())
    {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    if constexpr (std::is_floating_point_v<T>)
    {
        long double const v = std::strtold(s.c_str(), &end);
        if (errno == ERANGE || end != s.c_str() + s.size())
        {
            return false;
        }
        out = static_cast<T>(v);
        return true;
    }
    else if constexpr (std::is_signed_v<T>)
    {
        long long const v = std::strtoll(s.c_str(), &end, 10);
        if (errno == ERANGE || end != s.c_str() + s.size() ||
            v < static_cast<long long>(std::numeric_limits<T>::min()) ||
            v > static_cast<long long>(std::numeric_limits<T>::max()))
        {
            return false;
        }
        out = static_cast<T>(v);
        return true;
    }
    else
    {
        if (s[0] == '-')
        {
            return false;
        }
        unsigned long long const v = std::strtoull(s.c_str(), &end, 10);
        if (errno == ERANGE || end != s.c_str() + s.size() ||
            v > static_cast<unsigned long long>(std::numeric_limits<T>::max()))
        {
            return false;
        }
        out = static_cast<T>(v);
        return true;
    }
}

} // namespace

// ---- parsing ------------------------------------------------------------------------------

class LDAPExpr::Parser
{
public:
    explicit Parser(std::string const& text) : text(text) {}

    LDAPExpr ParseAll()
    {
        SkipSpace();
        LDAPExpr expr = ParseFilter(1);
        SkipSpace();
        if (pos != text.size())
        {
            Fail("unexpected characters after the filter");
        }
        return expr;
    }

private:
    [[noreturn]] void Fail(std::string const& reason) const
    {
        throw std::invalid_argument("Invalid LDAP filter \"" + text + "\": " + reason +
                                    " at position " + std::to_string(pos) + ", remainder \"" +
                                    text.substr(pos) + "\"");
    }

    void SkipSpace()
    {
        while (pos < text.size() && IsSpace(text[pos]))
        {
            ++pos;
        }
    }

    bool AtEnd() const { return pos >= text.size(); }

    void Expect(char c, char const* what)
    {
        if (AtEnd() || text[pos] != c)
        {
            Fail(AtEnd() ? std::string("missing ") + what : std::string("expected ") + what);
        }
        ++pos;
    }

    LDAPExpr ParseFilter(int depth)
    {
        if (depth > MaxDepth)
        {
            Fail("filter nested too deeply");
        }
        Expect('(', "'('");
        SkipSpace();
        if (AtEnd())
        {
            Fail("missing filter expression");
        }
        LDAPExpr expr;
        char const c = text[pos];
        if (c == '&' || c == '|' || c == '!')
        {
            ++pos;
            expr.op = c == '&' ? Op::And : (c == '|' ? Op::Or : Op::Not);
            SkipSpace();
            while (!AtEnd() && text[pos] == '(')
            {
                expr.children.push_back(ParseFilter(depth + 1));
                SkipSpace();
            }
            if (expr.children.empty())
            {
                Fail(std::string("'") + c + "' needs at least one filter");
            }
            if (expr.op == Op::Not && expr.children.size() != 1)
            {
                Fail("'!' takes exactly one filter");
            }
        }
        else
        {
            ParseItem(expr);
        }
        Expect(')', "')'");
        return expr;
    }

    void ParseItem(LDAPExpr& expr)
    {
        std::size_t const start = pos;
        while (!AtEnd() && std::string("=<>~()").find(text[pos]) == std::string::npos)
        {
            ++pos;
        }
        expr.attribute = Trim(text.substr(start, pos - start));
        if (expr.attribute.empty())
        {
            pos = start;
            Fail("missing attribute name");
        }
        if (AtEnd())
        {
            Fail("missing operator");
        }
        char const c = text[pos];
        if (c == '=')
        {
            ++pos;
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
            Fail("invalid operator");
        }
        ParseValue(expr);
    }

    // Reads up to the closing ')'; unescaped stars split the value for '='.
    void ParseValue(LDAPExpr& expr)
    {
        std::vector<std::string> pieces(1);
        while (true)
        {
            if (AtEnd())
            {
                Fail("missing ')'");
            }
            char const c = text[pos];
            if (c == ')')
            {
                break;
            }
            if (c == '(')
            {
                Fail("unescaped '(' in value");
            }
            if (c == '\\')
            {
                if (pos + 1 >= text.size())
                {
                    Fail("incomplete escape sequence");
                }
                pieces.back().push_back(text[pos + 1]);
                pos += 2;
                continue;
            }
            if (c == '*' && expr.op == Op::Equal)
            {
                pieces.emplace_back();
            }
            else
            {
                pieces.back().push_back(c);
            }
            ++pos;
        }
        if (pieces.size() == 1)
        {
            expr.value = pieces.front();
        }
        else if (pieces.size() == 2 && pieces[0].empty() && pieces[1].empty())
        {
            expr.op = Op::Present;
        }
        else
        {
            expr.op = Op::Substring;
            expr.parts = std::move(pieces);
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
    case Op::Present:
        out += attribute + "=*";
        break;
    case Op::Substring:
        out += attribute + "=";
        for (std::size_t i = 0; i < parts.size(); ++i)
        {
            if (i != 0)
            {
                out.push_back('*');
            }
            AppendEscaped(out, parts[i]);
        }
        break;
    default:
        out += attribute;
        out +=
            op == Op::Equal ? "=" : (op == Op::Approx ? "~=" : (op == Op::Greater ? ">=" : "<="));
        AppendEscaped(out, value);
        break;
    }
    out.push_back(')');
}

// ---- matching -----------------------------------------------------------------------------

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
        return op == Op::Present || MatchValue(*found);
    }
    }
}

bool LDAPExpr::MatchWildcard(std::string const& s) const
{
    // parts = prefix, middles..., suffix; each middle is found greedily left to right.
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
        if (parts[i].empty())
        {
            continue;
        }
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
        return s == value;
    case Op::Substring:
        return MatchWildcard(s);
    case Op::Approx:
        return Normalize(s) == Normalize(value);
    case Op::Greater:
        return s >= value;
    case Op::Less:
        return s <= value;
    default:
        return false;
    }
}

namespace
{

template <class T>
bool CompareNumber(T held, std::string const& text, bool equal, bool greater, bool less)
{
    T parsed{};
    if (!ParseNumber(text, parsed))
    {
        return false;
    }
    if (equal)
    {
        return held == parsed;
    }
    if (greater)
    {
        return held >= parsed;
    }
    if (less)
    {
        return held <= parsed;
    }
    return false;
}

} // namespace

bool LDAPExpr::MatchValue(Any const& v) const
{
    auto const& type = v.Type();
    if (type == typeid(std::string))
    {
        return MatchString(*any_cast<std::string>(&v));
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
    if (type == typeid(std::set<std::string>))
    {
        auto const& c = *any_cast<std::set<std::string>>(&v);
        return std::any_of(c.begin(), c.end(),
                           [this](std::string const& e) { return MatchString(e); });
    }
    if (type == typeid(std::vector<Any>))
    {
        auto const& c = *any_cast<std::vector<Any>>(&v);
        return std::any_of(c.begin(), c.end(),
                           [this](Any const& e) { return !e.Empty() && MatchValue(e); });
    }
    if (type == typeid(std::list<Any>))
    {
        auto const& c = *any_cast<std::list<Any>>(&v);
        return std::any_of(c.begin(), c.end(),
                           [this](Any const& e) { return !e.Empty() && MatchValue(e); });
    }
    if (type == typeid(bool))
    {
        // Booleans have equality only.
        if (op != Op::Equal && op != Op::Approx)
        {
            return false;
        }
        std::string const text = Normalize(value);
        if (text != "true" && text != "false")
        {
            return false;
        }
        return *any_cast<bool>(&v) == (text == "true");
    }
    if (op == Op::Substring)
    {
        return false;
    }
    bool const equal = op == Op::Equal || op == Op::Approx;
    bool const greater = op == Op::Greater;
    bool const less = op == Op::Less;
    if (type == typeid(int))
    {
        return CompareNumber(*any_cast<int>(&v), value, equal, greater, less);
    }
    if (type == typeid(long))
    {
        return CompareNumber(*any_cast<long>(&v), value, equal, greater, less);
    }
    if (type == typeid(long long))
    {
        return CompareNumber(*any_cast<long long>(&v), value, equal, greater, less);
    }
    if (type == typeid(unsigned int))
    {
        return CompareNumber(*any_cast<unsigned int>(&v), value, equal, greater, less);
    }
    if (type == typeid(unsigned long))
    {
        return CompareNumber(*any_cast<unsigned long>(&v), value, equal, greater, less);
    }
    if (type == typeid(unsigned long long))
    {
        return CompareNumber(*any_cast<unsigned long long>(&v), value, equal, greater, less);
    }
    if (type == typeid(short))
    {
        return CompareNumber(*any_cast<short>(&v), value, equal, greater, less);
    }
    if (type == typeid(unsigned short))
    {
        return CompareNumber(*any_cast<unsigned short>(&v), value, equal, greater, less);
    }
    if (type == typeid(double))
    {
        return CompareNumber(*any_cast<double>(&v), value, equal, greater, less);
    }
    if (type == typeid(float))
    {
        return CompareNumber(*any_cast<float>(&v), value, equal, greater, less);
    }
    // Other types have no filter semantics.
    return false;
}

} // namespace cppmicroservices::ldap
