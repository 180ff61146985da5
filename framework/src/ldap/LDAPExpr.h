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
        Equal,   // (a=v), with wildcards; (a=*) is presence
        Approx,  // (a~=v)
        Greater, // (a>=v)
        Less     // (a<=v)
    };

    // Deepest nesting accepted; bounds the recursion of parsing, matching and printing.
    static constexpr int MaxDepth = 256;

    // Throws std::invalid_argument("<reason>: <text from the fault to the end>").
    static LDAPExpr Parse(std::string const& filter);

    // Property value for a key, or nullptr; the caller decides how keys are compared.
    using Lookup = std::function<Any const*(std::string const& key)>;
    bool Evaluate(Lookup const& lookup) const;

    // Canonical text: no blanks around composites, attributes trimmed, values re-escaped.
    std::string ToString() const;

private:
    class Parser;

    void Print(std::string& out) const;
    bool IsPresence() const;
    bool MatchValue(Any const& value) const;
    bool MatchString(std::string const& value) const;
    bool MatchWildcard(std::string const& value) const;
    bool MatchBool(bool value) const;
    template <class T>
    bool MatchInteger(T value) const;
    template <class T>
    bool MatchFloating(T value) const;

    Op op = Op::Equal;
    std::string attribute;
    // The value's pieces between unescaped stars, unescaped; one piece when there is no wildcard.
    std::vector<std::string> parts;
    // The pieces joined with '*': what non-pattern comparisons read.
    std::string text;
    std::vector<LDAPExpr> children; // And, Or, Not
};

} // namespace cppmicroservices::ldap

#endif // CPPMICROSERVICES_SRC_LDAP_LDAPEXPR_H
