#ifndef CPPMICROSERVICES_SRC_LDAP_LDAPEXPR_H
#define CPPMICROSERVICES_SRC_LDAP_LDAPEXPR_H

#include "cppmicroservices/Any.h"

#include <functional>
#include <string>
#include <vector>

namespace cppmicroservices::ldap
{

// Parsed form of an LDAP filter: a tree of composites (&, |, !) over simple items.
class LDAPExpr
{
public:
    enum class Op
    {
        And,
        Or,
        Not,
        Equal,     // (a=v)
        Substring, // (a=v*w), value split at the unescaped stars
        Present,   // (a=*)
        Approx,    // (a~=v)
        Greater,   // (a>=v)
        Less       // (a<=v)
    };

    // Deepest nesting accepted; bounds the recursion of parsing, matching and printing.
    static constexpr int MaxDepth = 256;

    // Throws std::invalid_argument naming the fault, its position and the unparsed remainder.
    static LDAPExpr Parse(std::string const& filter);

    // Property value for a key, or nullptr; the caller decides how keys are compared.
    using Lookup = std::function<Any const*(std::string const& key)>;
    bool Evaluate(Lookup const& lookup) const;

    // Canonical text: attributes trimmed, values re-escaped.
    std::string ToString() const;

private:
    class Parser;

    void Print(std::string& out) const;
    bool MatchValue(Any const& value) const;
    bool MatchString(std::string const& value) const;
    bool MatchWildcard(std::string const& value) const;

    Op op = Op::Present;
    std::string attribute;
    std::string value;              // unescaped (Equal, Approx, Greater, Less)
    std::vector<std::string> parts; // unescaped pieces between stars (Substring)
    std::vector<LDAPExpr> children; // And, Or, Not
};

} // namespace cppmicroservices::ldap

#endif // CPPMICROSERVICES_SRC_LDAP_LDAPEXPR_H
