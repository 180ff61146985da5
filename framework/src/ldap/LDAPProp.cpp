/*
 * Builds LDAP filter text from C++ operators. A comparison on an LDAPProp makes one parenthesised
 * term, and the operators on LDAPPropExpr negate or join such terms into a longer string. That
 * string is the whole state of an expression; an empty one is the null expression, which joining
 * passes over. The text is only assembled here, not parsed.
 */
#include "cppmicroservices/LDAPProp.h"

#include <stdexcept>
#include <utility>

namespace cppmicroservices
{

namespace
{
// "(<op>(a)(b))", or the one side that is not null.
std::string Join(char op, std::string const& left, std::string const& right)
{
    // Null is the neutral element of a join: null with "(a=1)" gives "(a=1)", and two nulls give
    // null again.
    if (left.empty())
    {
        return right;
    }
    if (right.empty())
    {
        return left;
    }
    return std::string("(") + op + left + right + ")";
}
} // namespace

LDAPPropExpr::LDAPPropExpr() = default;

LDAPPropExpr::LDAPPropExpr(std::string expr) : m_ldapExpr(std::move(expr)) {}

LDAPPropExpr& LDAPPropExpr::operator!()
{
    // Null stays null, as "(!)" would be no filter; "(a=1)" becomes "(!(a=1))", in this object and
    // not in a copy.
    if (!m_ldapExpr.empty())
    {
        m_ldapExpr = "(!" + m_ldapExpr + ")";
    }
    return *this;
}

LDAPPropExpr::operator std::string() const
{
    return m_ldapExpr;
}

bool LDAPPropExpr::IsNull() const
{
    return m_ldapExpr.empty();
}

LDAPPropExpr& LDAPPropExpr::operator|=(LDAPPropExpr const& right)
{
    m_ldapExpr = Join('|', m_ldapExpr, right.m_ldapExpr);
    return *this;
}

LDAPPropExpr& LDAPPropExpr::operator&=(LDAPPropExpr const& right)
{
    m_ldapExpr = Join('&', m_ldapExpr, right.m_ldapExpr);
    return *this;
}

LDAPProp::LDAPProp(std::string property) : m_property(std::move(property))
{
    // Tests the member, because the parameter has already been moved from.
    if (m_property.empty())
    {
        throw std::invalid_argument("property must not be empty");
    }
}

LDAPPropExpr LDAPProp::operator==(std::string const& s) const
{
    return LDAPPropExpr("(" + m_property + "=" + s + ")");
}

LDAPPropExpr LDAPProp::operator==(Any const& s) const
{
    return operator==(s.ToString());
}

LDAPPropExpr LDAPProp::operator==(bool b) const
{
    // The explicit std::string selects the text overload: a bare literal converts to bool before
    // it converts to std::string, so this method would call itself without end.
    return operator==(std::string(b ? "true" : "false"));
}

LDAPProp::operator LDAPPropExpr() const
{
    return LDAPPropExpr("(" + m_property + "=*)");
}

LDAPPropExpr LDAPProp::operator!() const
{
    return LDAPPropExpr("(!(" + m_property + "=*))");
}

LDAPPropExpr LDAPProp::operator!=(std::string const& s) const
{
    // LDAP filters have no not-equal operator, so the equality term is negated: "(!(a=1))".
    return LDAPPropExpr("(!(" + m_property + "=" + s + "))");
}

LDAPPropExpr LDAPProp::operator!=(Any const& s) const
{
    return operator!=(s.ToString());
}

LDAPPropExpr LDAPProp::operator>=(std::string const& s) const
{
    return LDAPPropExpr("(" + m_property + ">=" + s + ")");
}

LDAPPropExpr LDAPProp::operator>=(Any const& s) const
{
    return operator>=(s.ToString());
}

LDAPPropExpr LDAPProp::operator<=(std::string const& s) const
{
    return LDAPPropExpr("(" + m_property + "<=" + s + ")");
}

LDAPPropExpr LDAPProp::operator<=(Any const& s) const
{
    return operator<=(s.ToString());
}

LDAPPropExpr LDAPProp::Approx(std::string const& s) const
{
    return LDAPPropExpr("(" + m_property + "~=" + s + ")");
}

LDAPPropExpr LDAPProp::Approx(Any const& s) const
{
    return Approx(s.ToString());
}

} // namespace cppmicroservices

cppmicroservices::LDAPPropExpr operator&&(cppmicroservices::LDAPPropExpr const& left,
                                          cppmicroservices::LDAPPropExpr const& right)
{
    // Joins into a copy, since &= changes its left operand and `left` belongs to the caller.
    cppmicroservices::LDAPPropExpr result(left);
    return result &= right;
}

cppmicroservices::LDAPPropExpr operator||(cppmicroservices::LDAPPropExpr const& left,
                                          cppmicroservices::LDAPPropExpr const& right)
{
    cppmicroservices::LDAPPropExpr result(left);
    return result |= right;
}
