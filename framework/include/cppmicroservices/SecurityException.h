#ifndef CPPMICROSERVICES_SECURITYEXCEPTION_H
#define CPPMICROSERVICES_SECURITYEXCEPTION_H

#include "cppmicroservices/GlobalConfig.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace cppmicroservices
{

class Bundle;

// A bundle failed validation; carries the bundle concerned.
class US_Framework_EXPORT SecurityException final : public std::runtime_error
{
public:
    // Bundle needs to be complete only where these are called.
    SecurityException(std::string const& what, Bundle origin);
    SecurityException(SecurityException const&) = default;
    SecurityException& operator=(SecurityException const&) = default;
    ~SecurityException() override;

    Bundle GetBundle() const;

private:
    // Held through a pointer so that this header needs no definition of Bundle.
    std::shared_ptr<Bundle const> origin;
};

} // namespace cppmicroservices

#endif // CPPMICROSERVICES_SECURITYEXCEPTION_H
