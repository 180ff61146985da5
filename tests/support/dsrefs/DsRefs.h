#ifndef DSREFS_DSREFS_H
#define DSREFS_DSREFS_H

#include <string>

namespace dsrefs
{

/// The interface the test bundle's components reference; the tests register its services.
class Dep
{
public:
    virtual ~Dep() = default;
    virtual std::string Name() const = 0;
};

/// The interface a component provides when its manifest gives it a service.
class Provided
{
public:
    virtual ~Provided() = default;
    virtual std::string Name() const = 0;
};

/// Provided and referenced by one component only: it must never bind its own service.
class Self
{
public:
    virtual ~Self() = default;
    virtual std::string Name() const = 0;
};

} // namespace dsrefs

#endif
