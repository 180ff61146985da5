#ifndef CPPMICROSERVICES_FRAMEWORKEXPORT_H
#define CPPMICROSERVICES_FRAMEWORKEXPORT_H

#include "cppmicroservices/GlobalConfig.h"

// What the framework's library exports; on ELF a symbol is exported and imported alike.
#define US_Framework_EXPORT US_ABI_EXPORT

#endif // CPPMICROSERVICES_FRAMEWORKEXPORT_H
