#ifndef CPPMICROSERVICES_SHAREDLIBRARYEXCEPTION_H
#define CPPMICROSERVICES_SHAREDLIBRARYEXCEPTION_H

#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/FrameworkConfig.h"

#include <stdexcept>
#include <system_error>

namespace cppmicroservices
{

// Loading a bundle's shared library failed (dlopen); carries the bundle concerned.
class US_Framework_EXPORT SharedLibraryException final : public std::system_error
{
public:
    explicit SharedLibraryException(std::error_code ec, std::string what, Bundle origin);
    ~SharedLibraryException() override;

    Bundle GetBundle() const;

private:
    Bundle origin;
};

} // namespace cppmicroservices

#endif // CPPMICROSERVICES_SHAREDLIBRARYEXCEPTION_H
