#ifndef CPPMICROSERVICES_SECURITYEXCEPTION_H
#define CPPMICROSERVICES_SECURITYEXCEPTION_H

#include "cppmicroservices/Bundle.h"

#include <stdexcept>

namespace cppmicroservices
{

// A bundle failed validation; carries the bundle concerned.
class US_Framework_EXPORT SecurityException final : public std::runtime_error
{
public:
    explicit SecurityException(std::string what, Bundle origin);
    ~SecurityException() override;

    Bundle GetBundle() const;

private:
    Bundle origin;
};

} // namespace cppmicroservices

#endif // CPPMICROSERVICES_SECURITYEXCEPTION_H
