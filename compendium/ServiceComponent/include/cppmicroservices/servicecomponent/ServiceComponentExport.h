#ifndef CPPMICROSERVICES_SERVICECOMPONENT_SERVICECOMPONENTEXPORT_H
#define CPPMICROSERVICES_SERVICECOMPONENT_SERVICECOMPONENTEXPORT_H

#include "cppmicroservices/GlobalConfig.h"

// On ELF a symbol is exported and imported with the same attribute.
#define US_ServiceComponent_EXPORT US_ABI_EXPORT

#endif
