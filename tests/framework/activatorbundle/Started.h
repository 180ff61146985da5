#pragma once

// The service the activator bundle registers as it starts.
#include "cppmicroservices/ServiceInterface.h"

namespace fwtest
{

struct Started
{
    virtual ~Started() = default;
};

} // namespace fwtest

CPPMICROSERVICES_DECLARE_SERVICE_INTERFACE(fwtest::Started, "fwtest::Started")
