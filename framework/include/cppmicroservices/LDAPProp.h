#ifndef CPPMICROSERVICES_LDAPPROP_H
#define CPPMICROSERVICES_LDAPPROP_H

#include "cppmicroservices/Any.h"
#include "cppmicroservices/FrameworkConfig.h"

#include <sstream>
#include <string>

namespace cppmicroservices
{

/// The text of an LDAP filter built with LDAPProp; a default-constructed one is null and drops
/// out of the && and || it takes part in.
class US_Framework_EXPORT LDAPPropExpr
{
public:
    LDAPPropExpr();
    explicit LDAPPropExpr(std::string expr);

    /// Negates this expression in place (a null one stays null) and returns it.
    LDAPPropExpr& operator!();

    operator std::string() const;

    bool IsNull() const;

    /// (|(this)(right)); a null side is left out.
    LDAPPropExpr& operator|=(LDAPPropExpr const& right);

    /// (&(this)(right)); a null side is left out.
    LDAPPropExpr& operator&=(LDAPPropExpr const& right);

private:
    std::string m_ldapExpr;
};

/// Builds filter text fluently:
///
///     LDAPFilter filter(LDAPProp("name") == "Ben" && !(LDAPProp("count") == 1));
///     // (&(name=Ben)(!(count=1)))
///
/// Values are written as they are, unescaped: an Any as its ToString, a bool as true or false,
/// anything else as operator<< writes it. LDAPProp alone stands for presence, (name=*).
class US_Framework_EXPORT LDAPProp
{
public:
    /// Throws std::invalid_argument for an empty name.
    LDAPProp(std::string property);

    LDAPPropExpr operator==(std::string const& s) const;
    LDAPPropExpr operator==(cppmicroservices::Any const& s) const;
    LDAPPropExpr operator==(bool b) const;
    template <class T>
    LDAPPropExpr operator==(T const& s) const
    {
        std::stringstream ss;
        ss << s;
        return LDAPPropExpr("(" + m_property + "=" + ss.str() + ")");
    }

    /// Presence: (name=*).
    operator LDAPPropExpr() const;

    /// Absence: (!(name=*)).
    LDAPPropExpr operator!() const;

    LDAPPropExpr operator!=(std::string const& s) const;
    LDAPPropExpr operator!=(cppmicroservices::Any const& s) const;
    template <class T>
    LDAPPropExpr operator!=(T const& s) const
    {
        std::stringstream ss;
        ss << s;
        return operator!=(ss.str());
    }

    LDAPPropExpr operator>=(std::string const& s) const;
    LDAPPropExpr operator>=(cppmicroservices::Any const& s) const;
    template <class T>
    LDAPPropExpr operator>=(T const& s) const
    {
        std::stringstream ss;
        ss << s;
        return operator>=(ss.str());
    }

    LDAPPropExpr operator<=(std::string const& s) const;
    LDAPPropExpr operator<=(cppmicroservices::Any const& s) const;
    template <class T>
    LDAPPropExpr operator<=(T const& s) const
    {
        std::stringstream ss;
        ss << s;
        return operator<=(ss.str());
    }

    /// Approximately equal: (name~=value).
    LDAPPropExpr Approx(std::string const& s) const;
    LDAPPropExpr Approx(cppmicroservices::Any const& s) const;
    template <class T>
    LDAPPropExpr Approx(T const& s) const
    {
        std::stringstream ss;
        ss << s;
        return Approx(ss.str());
    }

    LDAPProp& operator=(LDAPProp const&) = delete;

private:
    std::string m_property;
};

} // namespace cppmicroservices

/// (&(left)(right)); a null side is left out.
US_Framework_EXPORT cppmicroservices::LDAPPropExpr
operator&&(cppmicroservices::LDAPPropExpr const& left, cppmicroservices::LDAPPropExpr const& right);

/// (|(left)(right)); a null side is left out.
US_Framework_EXPORT cppmicroservices::LDAPPropExpr
operator||(cppmicroservices::LDAPPropExpr const& left, cppmicroservices::LDAPPropExpr const& right);

#endif // CPPMICROSERVICES_LDAPPROP_H
