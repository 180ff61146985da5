#ifndef DSRUNTIME_DSRUNTIME_H
#define DSRUNTIME_DSRUNTIME_H

#include <string>

namespace dsruntime
{

/// What the runtime bundle's components provide.
class Service
{
public:
    virtual ~Service() = default;
    virtual std::string Name() const = 0;
};

/// What they reference; the tests register its services, plain or from service factories.
class Dep
{
public:
    virtual ~Dep() = default;
    virtual std::string Name() const = 0;
};

} // namespace dsruntime

#endif
