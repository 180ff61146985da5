#ifndef CPPMICROSERVICES_DECLARATIVESERVICES_DECLARATIVESERVICESEXPORT_H
#define CPPMICROSERVICES_DECLARATIVESERVICES_DECLARATIVESERVICESEXPORT_H

#include "cppmicroservices/GlobalConfig.h"

// What the Declarative Services bundle exports; on ELF a symbol is exported and imported with the
// same attribute.
#define US_DeclarativeServices_EXPORT US_ABI_EXPORT

#endif // CPPMICROSERVICES_DECLARATIVESERVICES_DECLARATIVESERVICESEXPORT_H
