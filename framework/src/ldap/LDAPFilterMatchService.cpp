#include "cppmicroservices/LDAPFilter.h"

#include "ldap/LDAPFilterData.h"
#include "service/HandleAccess.h"
#include "service/ServiceRegistrationBasePrivate.h"

#include "cppmicroservices/ServiceReferenceBase.h"

namespace cppmicroservices
{

bool LDAPFilter::Match(ServiceReferenceBase const& reference) const
{
    auto const& reg = ServiceReferenceAccess::Get(reference);
    if (!reg)
    {
        return false;
    }
    // A snapshot, so that a concurrent SetProperties cannot change values under the matcher.
    auto const props = reg->GetProperties();
    return d && d->expr.Evaluate(*props);
}

} // namespace cppmicroservices
