#ifndef CPPMICROSERVICES_CM_CMEXPORT_H
#define CPPMICROSERVICES_CM_CMEXPORT_H

#include "cppmicroservices/GlobalConfig.h"

// What the Configuration Admin API exports; on ELF a symbol is exported and imported with the same
// attribute.
#define US_cm_EXPORT US_ABI_EXPORT

#endif // CPPMICROSERVICES_CM_CMEXPORT_H
