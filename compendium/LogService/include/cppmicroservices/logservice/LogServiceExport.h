#ifndef CPPMICROSERVICES_LOGSERVICE_LOGSERVICEEXPORT_H
#define CPPMICROSERVICES_LOGSERVICE_LOGSERVICEEXPORT_H

#include "cppmicroservices/GlobalConfig.h"

// What the LogService API exports; on ELF a symbol is exported and imported with the same
// attribute.
#define US_usLogService_EXPORT US_ABI_EXPORT

#endif // CPPMICROSERVICES_LOGSERVICE_LOGSERVICEEXPORT_H
