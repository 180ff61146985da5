#ifndef CPPMICROSERVICES_CM_REMOVELISTENER_H
#define CPPMICROSERVICES_CM_REMOVELISTENER_H

#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/ListenerToken.h"

#include <stdexcept>
#include <utility>

namespace cppmicroservices::cm
{

/// Removes the listener `token` stands for, if any. A context that is no longer valid took its
/// listeners with it, so that is no error.
inline void RemoveListener(BundleContext& context, ListenerToken token)
{
    if (!token)
    {
        return;
    }
    try
    {
        context.RemoveListener(std::move(token));
    }
    catch (std::exception const&)
    {
        // Gone already, with the context.
    }
}

} // namespace cppmicroservices::cm

#endif
