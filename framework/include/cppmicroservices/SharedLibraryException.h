#ifndef CPPMICROSERVICES_SHAREDLIBRARYEXCEPTION_H
#define CPPMICROSERVICES_SHAREDLIBRARYEXCEPTION_H

#include "cppmicroservices/GlobalConfig.h"

#include <memory>
#include <string>
#include <system_error>

namespace cppmicroservices
{

class Bundle;

// Loading a bundle's shared library failed (dlopen); carries the bundle concerned.
class US_Framework_EXPORT SharedLibraryException final : public std::system_error
{
public:
    // Bundle needs to be complete only where these are called.
    SharedLibraryException(std::error_code ec, std::string const& what, Bundle origin);
    SharedLibraryException(SharedLibraryException const&) = default;
    SharedLibraryException& operator=(SharedLibraryException const&) = default;
    ~SharedLibraryException() override;

    Bundle GetBundle() const;

private:
    // Held through a pointer so that this header needs no definition of Bundle.
    std::shared_ptr<Bundle const> origin;
};

} // namespace cppmicroservices

#endif // CPPMICROSERVICES_SHAREDLIBRARYEXCEPTION_H
