#ifndef CPPMICROSERVICES_ASYNCWORKSERVICE_ASYNCWORKSERVICEEXPORT_H
#define CPPMICROSERVICES_ASYNCWORKSERVICE_ASYNCWORKSERVICEEXPORT_H

#include "cppmicroservices/GlobalConfig.h"

// What libusAsyncWorkService.so exports; on ELF a symbol is exported and imported with the same
// attribute.
#define US_usAsyncWorkService_EXPORT US_ABI_EXPORT

#endif // CPPMICROSERVICES_ASYNCWORKSERVICE_ASYNCWORKSERVICEEXPORT_H
