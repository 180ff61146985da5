#ifndef CPPMICROSERVICES_CONFIGURATIONADMIN_CONFIGURATIONADMINEXPORT_H
#define CPPMICROSERVICES_CONFIGURATIONADMIN_CONFIGURATIONADMINEXPORT_H

#include "cppmicroservices/GlobalConfig.h"

// What the Configuration Admin bundle exports; on ELF a symbol is exported and imported with the
// same attribute.
#define US_ConfigurationAdmin_EXPORT US_ABI_EXPORT

#endif // CPPMICROSERVICES_CONFIGURATIONADMIN_CONFIGURATIONADMINEXPORT_H
