/*
 * Turns filter text into a tree of nodes, prints that tree back as text and evaluates it against a
 * source of properties. Parsing is a recursive descent that moves one shared position through the
 * text; a simple item leaves it with its value split at the stars, its attribute hashed and its
 * numbers read, so matching has no filter text left to parse. Evaluation walks the tree, looks an
 * item's attribute up in the source and picks the comparison by the runtime type of the value
 * found. Composites rely on the operand counts that the parser enforced.
 */
#include "ldap/LDAPExpr.h"

#include "cppmicroservices/AnyMap.h"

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
#include <typeinfo>

namespace cppmicroservices::ldap
{

namespace
{

bool IsSpace(char c)
{
    // The cast matters: a plain char may be negative, and isspace is undefined for negative values
    // other than EOF.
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
    // Escapes the characters that ParseValue treats specially, so that printed text parses back
    // into the same pieces: the piece a*b is written a\*b and does not turn into a wildcard.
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
    // strtol sets errno on overflow but does not clear it on success, so an ERANGE left by an
    // earlier call would otherwise reject a good number.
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
    // Keeps a reference, so the string must outlive the parser.
    explicit Parser(std::string const& text) : text(text) {}

    LDAPExpr ParseAll()
    {
        if (text.empty())
        {
            Fail("Null query");
        }
        LDAPExpr expr = ParseFilter(1);
        // One filter must take up the whole text, apart from blanks after it: "(a=1) x" leaves "
        // x" and is refused.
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
        // The position never passes the end of the text, because it advances only over characters
        // already checked to exist; substr would otherwise throw std::out_of_range instead of this
        // error.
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

    // Reads one parenthesised filter and leaves the position just after its ')'. The caller can
    // then look directly for a sibling or for its own closing parenthesis.
    LDAPExpr ParseFilter(int depth)
    {
        SkipSpace();
        // The outermost filter has depth 1, so 256 levels pass and the 257th is refused before it
        // can recurse any further.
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
            // The position is on the first character of the attribute here, with leading blanks
            // already skipped.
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
            // Blanks between operands, or before the closing ')', must go before the loop test, or
            // "(&(a=1) (b=2))" would stop after its first operand.
            SkipSpace();
        } while (Peek() == '(');
        if (Peek() != ')')
        {
            Fail("Malformed query");
        }
        ++pos;
        // Evaluate negates the first child alone and depends on this check for there being exactly
        // one.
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
        // Needs no bounds test of its own, since Peek throws when the text runs out. Blanks inside
        // the name are kept, so "(a b =1)" has the attribute "a b".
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

        // Within bounds, because the scan above ended on a character that Peek had returned.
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
        // Must come before ReadNumbers, which reads the joined text built there. It stops on the
        // closing ')' without consuming it.
        ParseValue(expr);
        ++pos; // the item's ')'
        expr.attributeHash = detail::any_map_cihash()(expr.attribute);
        expr.ReadNumbers();
        return expr;
    }

    // Up to the ')' that closes the item: balanced unescaped parentheses belong to the value;
    // unescaped stars split it into the parts of a pattern.
    void ParseValue(LDAPExpr& expr)
    {
        // Starting with one empty piece keeps back() valid and gives "(a=)" a single empty piece.
        // "(a=x*y)" ends with the pieces x and y, and "(a=*)" with two empty ones.
        expr.parts.assign(1, std::string());
        std::size_t open = 0;
        // A ')' ends the value only when no inner parenthesis is open: in "(a=f(x))" the first one
        // closes the inner pair and the value is f(x).
        for (char c = Peek(); c != ')' || open > 0; c = Peek())
        {
            ++pos;
            if (c == '\\')
            {
                // The character after a backslash is taken literally, whatever it is, so it
                // neither counts as a parenthesis nor splits the value. A backslash at the very
                // end of the text makes Peek fail.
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
            // In the joined text a wildcard and an escaped star look alike; the number of pieces
            // is what tells a pattern from a plain value.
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

void LDAPExpr::ReadNumbers()
{
    integer = ReadInteger(text);
    char const* const start = text.c_str();
    char* end = nullptr;
    // Both numbers come from the same text and may differ: "1.5" gives the integer 1 and the
    // floating value 1.5. There is no range check here, so a number too large for a double is kept
    // as the infinity strtod returns.
    double const value = std::strtod(start, &end);
    if (end != start)
    {
        floating = value;
    }
}

std::string const* LDAPExpr::RequiredValue(std::string const& name) const
{
    // Patterns and empty values are passed over, as are the other operators, since none of them
    // pins the attribute to one usable text. The pointer returned refers into this tree and is
    // valid only as long as the node is.
    if (op == Op::Equal && parts.size() == 1 && !text.empty() &&
        detail::any_map_ciequal()(attribute, name))
    {
        return &text;
    }
    // Every operand of an And must hold, so a requirement found in one holds for the whole, at any
    // depth of nested Ands; the first found wins. Or and Not give no such guarantee:
    // "(&(a=1)(|(b=2)(c=3)))" yields "1" for a and nullptr for b.
    if (op == Op::And)
    {
        for (auto const& child : children)
        {
            if (auto const* value = child.RequiredValue(name))
            {
                return value;
            }
        }
    }
    return nullptr;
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
        // Stars go between pieces, so two empty pieces print as a single star, the presence test
        // again.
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
    // Exactly one star and nothing else. "(a=**)" has three pieces, so it is matched as a string
    // pattern and does not accept a number.
    return op == Op::Equal && parts.size() == 2 && parts[0].empty() && parts[1].empty();
}

bool LDAPExpr::Evaluate(Properties const& properties) const
{
    switch (op)
    {
    case Op::And:
        return std::all_of(children.begin(), children.end(),
                           [&](LDAPExpr const& c) { return c.Evaluate(properties); });
    case Op::Or:
        return std::any_of(children.begin(), children.end(),
                           [&](LDAPExpr const& c) { return c.Evaluate(properties); });
    case Op::Not:
        return !children.front().Evaluate(properties);
    default:
    {
        Any const* found = properties.Find(attribute, attributeHash);
        // A missing or empty value fails even the presence test. Under a Not this turns into a
        // match: "(!(a=1))" holds where a is absent.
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
    // The length test comes first: it keeps the subtraction from wrapping and stops prefix and
    // suffix from sharing characters. For ab*ba, the string aba passes both comparisons but has 3
    // characters where 4 are needed.
    if (s.size() < prefix.size() + suffix.size() || s.compare(0, prefix.size(), prefix) != 0 ||
        s.compare(s.size() - suffix.size(), suffix.size(), suffix) != 0)
    {
        return false;
    }
    std::size_t pos = prefix.size();
    std::size_t const limit = s.size() - suffix.size();
    for (std::size_t i = 1; i + 1 < parts.size(); ++i)
    {
        // For a*b*c on a1b2c the search starts at 1 and must end by 4; b is found at 2 and the
        // next search would start at 3. An empty middle, from two adjacent stars, is found at once
        // and moves nothing.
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
        // MatchWildcard needs at least a prefix and a suffix piece, hence the split on the piece
        // count.
        return parts.size() == 1 ? s == text : MatchWildcard(s);
    case Op::Approx:
        return Normalize(s) == Normalize(text);
    case Op::Greater:
        // Strings are ordered character by character, not as numbers: "10" is less than "9". A
        // star is an ordinary character here and in the approximate comparison.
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
    // The length test keeps std::equal from reading past the end of the word. Only the filter side
    // needs lower-casing.
    return text.size() <= word.size() && std::equal(text.begin(), text.end(), word.begin(),
                                                    [](char a, char b) { return Lower(a) == b; });
}

// The filter's number is converted to the property's type, as the library does: for an
// unsigned property "-1" is its greatest value, and for a short one 65536 is 0.
template <class T>
bool LDAPExpr::MatchInteger(T value) const
{
    // Without a number in the filter no operator matches, the ordered ones included.
    if (!integer)
    {
        return false;
    }
    T const filter = static_cast<T>(*integer);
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
    if (!floating)
    {
        return false;
    }
    // Converting to the property's type first lets a float holding 0.1f equal the filter "0.1";
    // compared as doubles, the two would differ.
    T const filter = static_cast<T>(*floating);
    switch (op)
    {
    case Op::Equal:
    case Op::Approx:
        // The tolerance is absolute, not scaled to the values: a double computed as 0.1 + 0.2
        // matches "0.3", while two different doubles that are both 1 or more never do.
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
    using Matcher = bool (*)(LDAPExpr const&, Any const&);
    struct Kind
    {
        std::type_info const& type;
        Matcher match;
    };
    // A row pairs a type with the any_cast for that same type, which is why the matchers
    // dereference the result unchecked. A char is compared as a one-character string, whereas an
    // unsigned char is compared as a number.
    static Kind const kinds[] = {
        {typeid(std::string),
         [](LDAPExpr const& e, Any const& a) { return e.MatchString(*any_cast<std::string>(&a)); }},
        {typeid(char), [](LDAPExpr const& e, Any const& a)
         { return e.MatchString(std::string(1, *any_cast<char>(&a))); }},
        {typeid(std::vector<std::string>),
         [](LDAPExpr const& e, Any const& a)
         {
             auto const& c = *any_cast<std::vector<std::string>>(&a);
             // One matching element is enough, so an empty container fails here, and a negated
             // item requires that no element matches.
             return std::any_of(c.begin(), c.end(),
                                [&e](std::string const& s) { return e.MatchString(s); });
         }},
        {typeid(std::list<std::string>),
         [](LDAPExpr const& e, Any const& a)
         {
             auto const& c = *any_cast<std::list<std::string>>(&a);
             return std::any_of(c.begin(), c.end(),
                                [&e](std::string const& s) { return e.MatchString(s); });
         }},
        {typeid(std::vector<Any>),
         [](LDAPExpr const& e, Any const& a)
         {
             auto const& c = *any_cast<std::vector<Any>>(&a);
             // Elements go through the type lookup again, so mixed types and nested containers
             // work; empty elements are skipped.
             return std::any_of(c.begin(), c.end(),
                                [&e](Any const& x) { return !x.Empty() && e.MatchValue(x); });
         }},
        {typeid(bool),
         [](LDAPExpr const& e, Any const& a) { return e.MatchBool(*any_cast<bool>(&a)); }},
        {typeid(int),
         [](LDAPExpr const& e, Any const& a) { return e.MatchInteger(*any_cast<int>(&a)); }},
        {typeid(long),
         [](LDAPExpr const& e, Any const& a) { return e.MatchInteger(*any_cast<long>(&a)); }},
        {typeid(long long),
         [](LDAPExpr const& e, Any const& a) { return e.MatchInteger(*any_cast<long long>(&a)); }},
        {typeid(short),
         [](LDAPExpr const& e, Any const& a) { return e.MatchInteger(*any_cast<short>(&a)); }},
        {typeid(unsigned int), [](LDAPExpr const& e, Any const& a)
         { return e.MatchInteger(*any_cast<unsigned int>(&a)); }},
        {typeid(unsigned long), [](LDAPExpr const& e, Any const& a)
         { return e.MatchInteger(*any_cast<unsigned long>(&a)); }},
        {typeid(unsigned long long), [](LDAPExpr const& e, Any const& a)
         { return e.MatchInteger(*any_cast<unsigned long long>(&a)); }},
        {typeid(unsigned short), [](LDAPExpr const& e, Any const& a)
         { return e.MatchInteger(*any_cast<unsigned short>(&a)); }},
        {typeid(unsigned char), [](LDAPExpr const& e, Any const& a)
         { return e.MatchInteger(*any_cast<unsigned char>(&a)); }},
        {typeid(double),
         [](LDAPExpr const& e, Any const& a) { return e.MatchFloating(*any_cast<double>(&a)); }},
        {typeid(float),
         [](LDAPExpr const& e, Any const& a) { return e.MatchFloating(*any_cast<float>(&a)); }},
    };
    auto const& type = v.Type();
    // Type information is almost always one object per type in the process: its address finds
    // the kind without comparing names, which type_info's == may do for every kind in turn.
    for (auto const& kind : kinds)
    {
        if (&kind.type == &type)
        {
            return kind.match(*this, v);
        }
    }
    // The same type can have separate type_info objects in different shared libraries. Then the
    // addresses differ though the types are equal, and this slower pass finds the row.
    for (auto const& kind : kinds)
    {
        if (kind.type == type)
        {
            return kind.match(*this, v);
        }
    }
    // Other types (signed char, long double, containers of numbers, maps, ...) match only by
    // presence.
    return false;
}

} // namespace cppmicroservices::ldap
