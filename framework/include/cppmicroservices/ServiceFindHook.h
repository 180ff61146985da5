#ifndef CPPMICROSERVICES_SERVICEFINDHOOK_H
#define CPPMICROSERVICES_SERVICEFINDHOOK_H

#include "cppmicroservices/ServiceInterface.h"
#include "cppmicroservices/ShrinkableVector.h"

#include <string>

namespace cppmicroservices
{

class Bundle;
class BundleContext;
class ServiceReferenceBase;

/// A service that sees, and may narrow, the result of every service lookup
/// (BundleContext::GetServiceReferences, GetServiceReference) before the finder gets it. Called
/// on the finder's thread, so it must be thread-safe.
struct US_Framework_EXPORT ServiceFindHook
{
    virtual ~ServiceFindHook();

    /// `context` is the finder's, `name` the interface asked for (empty for all), `filter` the
    /// filter given (empty for none). Removing a reference from `references` hides it from the
    /// finder.
    virtual void Find(BundleContext const& context, std::string const& name,
                      std::string const& filter,
                      ShrinkableVector<ServiceReferenceBase>& references) = 0;
};

} // namespace cppmicroservices

#endif // CPPMICROSERVICES_SERVICEFINDHOOK_H
