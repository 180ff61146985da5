#pragma once

#include <string>
#include <vector>

namespace rcf
{

// The service host's application service: the host calls run with its whole argument list and
// takes the result as the service's exit code.
class ApplicationService
{
public:
    virtual ~ApplicationService() = default;
    virtual int run(std::vector<std::string> args) = 0;
    virtual void cleanup() = 0;
};

} // namespace rcf
