#ifndef CPPMICROSERVICES_ILLEGALSTATEEXCEPTION_H
#define CPPMICROSERVICES_ILLEGALSTATEEXCEPTION_H

#include "cppmicroservices/FrameworkConfig.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace cppmicroservices
{

// An operation on an object (typically an invalidated BundleContext) that is no longer valid.
class US_Framework_EXPORT IllegalStateException final : public std::runtime_error
{
public:
    explicit IllegalStateException(std::string what);
    ~IllegalStateException() override;
};

} // namespace cppmicroservices

#endif // CPPMICROSERVICES_ILLEGALSTATEEXCEPTION_H
