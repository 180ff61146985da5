#pragma once

#include <string>
#include <vector>

namespace nexa
{

// Handed to the host's common library, which calls one of the three operations when the service
// is to end. The destructor is declared last: the slot order is part of the host's ABI.
class Shutdown
{
public:
    virtual void shutdown(std::vector<std::string> args) = 0;
    virtual void stop() = 0;
    virtual void terminate() = 0;
    virtual ~Shutdown() = default;
};

} // namespace nexa
