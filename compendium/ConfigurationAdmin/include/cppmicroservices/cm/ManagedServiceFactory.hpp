#ifndef CPPMICROSERVICES_CM_MANAGEDSERVICEFACTORY_HPP
#define CPPMICROSERVICES_CM_MANAGEDSERVICEFACTORY_HPP

#include "cppmicroservices/AnyMap.h"

#include <string>

namespace cppmicroservices::service::cm
{

// Receives every instance configuration of the factory pid it was registered with (its pid is
// read as a ManagedService's is): each configuration "<factory pid>~<name>", by its full pid.
//
// As for a ManagedService, on Configuration Admin's worker: after the registration one Updated
// for each instance updated before, in ascending order of the pid; Updated after each stored
// update; Removed when an updated instance is removed, and for each one when Configuration Admin
// itself goes (then on the thread that lets it go). What they throw is caught and logged.
class ManagedServiceFactory
{
public:
    virtual ~ManagedServiceFactory() noexcept = default;
    virtual void Updated(std::string const& pid, AnyMap const& properties) = 0;
    virtual void Removed(std::string const& pid) = 0;
};

} // namespace cppmicroservices::service::cm

#endif // CPPMICROSERVICES_CM_MANAGEDSERVICEFACTORY_HPP
