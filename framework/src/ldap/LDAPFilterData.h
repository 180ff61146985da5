#ifndef CPPMICROSERVICES_SRC_LDAP_LDAPFILTERDATA_H
#define CPPMICROSERVICES_SRC_LDAP_LDAPFILTERDATA_H

#include "ldap/LDAPExpr.h"

#include <string>

namespace cppmicroservices
{

/// What an LDAPFilter holds: the parsed filter and its canonical text.
class LDAPFilterData
{
public:
    explicit LDAPFilterData(std::string const& filter)
        : expr(ldap::LDAPExpr::Parse(filter)), text(expr.ToString())
    {
    }

    ldap::LDAPExpr const expr;
    std::string const text;
};

} // namespace cppmicroservices

#endif
