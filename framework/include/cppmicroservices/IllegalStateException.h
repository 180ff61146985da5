#ifndef CPPMICROSERVICES_ILLEGALSTATEEXCEPTION_H
#define CPPMICROSERVICES_ILLEGALSTATEEXCEPTION_H

#include "cppmicroservices/GlobalConfig.h"

#include <stdexcept>
#include <string>

namespace cppmicroservices
{

// An operation on an object (typically an invalidated BundleContext) that is no longer valid.
class US_Framework_EXPORT IllegalStateException final : public std::runtime_error
{
public:
    explicit IllegalStateException(std::string msg);
    IllegalStateException(IllegalStateException const&) = default;
    IllegalStateException& operator=(IllegalStateException const&) = default;
    ~IllegalStateException() override;
};

} // namespace cppmicroservices

#endif // CPPMICROSERVICES_ILLEGALSTATEEXCEPTION_H
