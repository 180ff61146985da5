#ifndef CPPMICROSERVICES_SERVICEPROPERTIES_H
#define CPPMICROSERVICES_SERVICEPROPERTIES_H

#include "cppmicroservices/Any.h"

#include <string>
#include <unordered_map>

namespace cppmicroservices
{
// Case-sensitive container; the registry stores a case-insensitive copy.
using ServiceProperties = std::unordered_map<std::string, Any>;
} // namespace cppmicroservices

#endif
