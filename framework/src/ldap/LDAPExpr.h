#ifndef CPPMICROSERVICES_SRC_LDAP_LDAPEXPR_H
#define CPPMICROSERVICES_SRC_LDAP_LDAPEXPR_H

#include "cppmicroservices/Any.h"

#include <cstddef>
#include <optional>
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

    // Where Evaluate reads property values: the value for a key, or nullptr. The source decides
    // how keys compare; `keyHash` is the key's detail::any_map_cihash, made once at parse.
    class Properties
    {
    public:
        virtual Any const* Find(std::string const& key, std::size_t keyHash) const = 0;

    protected:
        ~Properties() = default;
    };
    bool Evaluate(Properties const& properties) const;

    // The value that `attribute` (any case) must equal, without wildcards, for the whole filter to
    // match: from an item at the top or among the operands of a top-level &; nullptr if none.
    std::string const* RequiredValue(std::string const& attribute) const;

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

    // Reads `text` once at parse: the comparisons with numbers run for every service matched.
    void ReadNumbers();

    Op op = Op::Equal;
    std::string attribute;
    std::size_t attributeHash = 0;
    // The value's pieces between unescaped stars, unescaped; one piece when there is no wildcard.
    std::vector<std::string> parts;
    // The pieces joined with '*': what non-pattern comparisons read.
    std::string text;
    // `text` as a number: nothing when it does not start with one (or the integer does not fit
    // a long).
    std::optional<long> integer;
    std::optional<double> floating;
    std::vector<LDAPExpr> children; // And, Or, Not
};

} // namespace cppmicroservices::ldap

#endif // CPPMICROSERVICES_SRC_LDAP_LDAPEXPR_H
