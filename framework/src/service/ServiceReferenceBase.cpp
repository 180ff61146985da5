/*
 * Implements a light handle on a service: a shared pointer to the registration's record plus an
 * interface id. Property and bundle queries are passed on to the record and fall back to empty
 * results when there is none. Equality, hashing and order look only at the record, so references
 * to one service under different interface ids are equal. ServiceReferenceFromService goes the
 * other way, from a service pointer back to a reference.
 */
#include "cppmicroservices/ServiceReferenceBase.h"

#include "bundle/BundlePrivate.h"
#include "service/HandleAccess.h"
#include "service/ServiceRegistrationBasePrivate.h"
#include "service/ServiceRegistry.h"

#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/Constants.h"
#include "cppmicroservices/ServiceReference.h"

#include <algorithm>
#include <stdexcept>

namespace cppmicroservices
{

ServiceReferenceBase::ServiceReferenceBase() = default;
ServiceReferenceBase::ServiceReferenceBase(ServiceReferenceBase const& ref) = default;
ServiceReferenceBase::ServiceReferenceBase(ServiceReferenceBase&& ref) noexcept = default;
ServiceReferenceBase&
ServiceReferenceBase::operator=(ServiceReferenceBase const& reference) = default;
ServiceReferenceBase&
ServiceReferenceBase::operator=(ServiceReferenceBase&& reference) noexcept = default;
ServiceReferenceBase::~ServiceReferenceBase() = default;

// The id is stored as given, unlike in SetInterfaceId, so it should be normalized beforehand, as
// ServiceRegistrationBase::GetReference does.
ServiceReferenceBase::ServiceReferenceBase(std::shared_ptr<ServiceRegistrationBasePrivate> reg,
                                           std::string id)
    : d(std::move(reg)), interfaceId(std::move(id))
{
}

ServiceReferenceBase& ServiceReferenceBase::operator=(std::nullptr_t)
{
    d.reset();
    interfaceId.clear();
    return *this;
}

// False for an empty reference and for one whose service is gone, so the answer can change between
// calls. The property queries below test only `d` and still answer from the record in the second
// case.
ServiceReferenceBase::operator bool() const
{
    return d && d->IsReferenceValid();
}

Any ServiceReferenceBase::GetProperty(std::string const& key) const
{
    return d ? d->GetProperty(key) : Any();
}

// Appends to `keys`; what the vector already holds stays.
void ServiceReferenceBase::GetPropertyKeys(std::vector<std::string>& keys) const
{
    if (d)
    {
        auto k = d->GetPropertyKeys();
        keys.insert(keys.end(), k.begin(), k.end());
    }
}

std::vector<std::string> ServiceReferenceBase::GetPropertyKeys() const
{
    std::vector<std::string> keys;
    GetPropertyKeys(keys);
    return keys;
}

Bundle ServiceReferenceBase::GetBundle() const
{
    return d ? BundlePrivate::MakeBundle(d->GetBundle()) : Bundle();
}

std::vector<Bundle> ServiceReferenceBase::GetUsingBundles() const
{
    return d ? ServiceRegistry::GetUsingBundles(*d) : std::vector<Bundle>();
}

std::string ServiceReferenceBase::GetInterfaceId() const
{
    return interfaceId;
}

bool ServiceReferenceBase::IsConvertibleTo(std::string const& id) const
{
    if (!d)
    {
        return false;
    }
    std::string const normalized = ServiceRegistry::NormalizeInterfaceId(id);
    return std::find(d->interfaces.begin(), d->interfaces.end(), normalized) != d->interfaces.end();
}

void ServiceReferenceBase::SetInterfaceId(std::string const& id)
{
    interfaceId = ServiceRegistry::NormalizeInterfaceId(id);
}

bool ServiceReferenceBase::operator<(ServiceReferenceBase const& reference) const
{
    if (!d || !reference.d)
    {
        // Invalid references sort before valid ones.
        return !d && reference.d;
    }
    // The higher ranking is the greater; on a tie the lower id is. With ranking 0 for both, id 7
    // sorts before id 3, so the older service 3 is the greater. Each ranking is read once under
    // its own record's lock, and the two locks are never held together.
    int r1 = d->GetRanking();
    int r2 = reference.d->GetRanking();
    if (r1 != r2)
    {
        return r1 < r2;
    }
    return d->id > reference.d->id;
}

bool ServiceReferenceBase::operator==(ServiceReferenceBase const& reference) const
{
    return d == reference.d;
}

// Hashes the same pointer that operator== compares, so equal references have equal hashes, as
// unordered containers require.
std::size_t ServiceReferenceBase::Hash() const
{
    return std::hash<ServiceRegistrationBasePrivate*>()(d.get());
}

std::ostream& operator<<(std::ostream& os, ServiceReferenceBase const& serviceRef)
{
    if (!serviceRef)
    {
        return os << "Invalid service reference";
    }
    os << "Reference for service object registered from "
       << serviceRef.GetBundle().GetSymbolicName() << " (";
    bool first = true;
    for (auto const& key : serviceRef.GetPropertyKeys())
    {
        os << (first ? "" : ", ") << key << "=" << serviceRef.GetProperty(key).ToStringNoExcept();
        first = false;
    }
    return os << ")";
}

ServiceReferenceU ServiceReferenceFromService(std::shared_ptr<void> const& s)
{
    // Every pointer the registry hands out, and every copy or cast of it, shares the control
    // block whose deleter knows the registration.
    auto const* holder = std::get_deleter<ServiceHolder>(s);
    // std::get_deleter gives null for an empty pointer and for one with another type of deleter,
    // so both end in the throw.
    if (holder == nullptr || !holder->reg)
    {
        throw std::runtime_error("The input is not a CppMicroServices managed ServiceObject");
    }
    return ServiceReferenceU(ServiceReferenceAccess::Make(holder->reg, holder->interfaceId));
}

} // namespace cppmicroservices
