/*
 * Opens the private side of the two handle classes to the runtime: Make wraps a registration
 * record in a handle, and Get reads the record back out of one.
 */
#ifndef CPPMICROSERVICES_SRC_HANDLEACCESS_H
#define CPPMICROSERVICES_SRC_HANDLEACCESS_H

#include "cppmicroservices/ServiceReferenceBase.h"
#include "cppmicroservices/ServiceRegistrationBase.h"

#include <memory>
#include <string>

namespace cppmicroservices
{

class ServiceRegistrationBasePrivate;

/// Lets the runtime build and open registration handles without widening their public interface.
struct ServiceRegistrationAccess
{
    // Goes through the counting constructor, so the new handle adds one to the record's `handles`.
    static ServiceRegistrationBase Make(std::shared_ptr<ServiceRegistrationBasePrivate> const& d)
    {
        return ServiceRegistrationBase(d);
    }
    // Refers to the handle's own pointer, so copy it if it must outlive the handle.
    static std::shared_ptr<ServiceRegistrationBasePrivate> const&
    Get(ServiceRegistrationBase const& r)
    {
        return r.d;
    }
};

struct ServiceReferenceAccess
{
    static ServiceReferenceBase Make(std::shared_ptr<ServiceRegistrationBasePrivate> const& d,
                                     std::string const& id)
    {
        return ServiceReferenceBase(d, id);
    }
    static std::shared_ptr<ServiceRegistrationBasePrivate> const& Get(ServiceReferenceBase const& r)
    {
        return r.d;
    }
};

} // namespace cppmicroservices

#endif
