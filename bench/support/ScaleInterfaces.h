#pragma once

// The service interfaces of the scale benchmark and of its components' module. Their ids are
// the libraries' defaults (the demangled names), which the module's manifest repeats.
namespace benchscale
{

class Marker
{
public:
    virtual ~Marker() = default;
};

class Other
{
public:
    virtual ~Other() = default;
};

} // namespace benchscale
