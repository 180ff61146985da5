#ifndef FWTEST_TESTGREETER_H
#define FWTEST_TESTGREETER_H

#include <string>

namespace fwtest
{

/// The service interface of the framework's test bundle.
class Greeter
{
public:
    virtual ~Greeter() = default;
    virtual std::string Greet() = 0;
};

} // namespace fwtest

#endif
