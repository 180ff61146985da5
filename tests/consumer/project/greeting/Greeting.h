#pragma once

#include <string>

namespace consumer
{

// A service that greets someone; the property "language" says how.
class Greeting
{
public:
    virtual ~Greeting();
    virtual std::string Greet(const std::string& who) const = 0;
};

} // namespace consumer
