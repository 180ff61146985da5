#ifndef CPPMICROSERVICES_SERVICEPROPERTIES_H
#define CPPMICROSERVICES_SERVICEPROPERTIES_H

#include "cppmicroservices/AnyMap.h"

namespace cppmicroservices
{
// Case-sensitive container; the registry stores a case-insensitive copy.
using ServiceProperties = std::unordered_map<std::string, Any>;
} // namespace cppmicroservices

#endif
