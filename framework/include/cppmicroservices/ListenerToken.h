/*
 * Holds the id of one registered listener. Copying is deleted, so a token is passed on by moving
 * it. The constructor from an id and the id itself are private, open to BundleContext and
 * ServiceListeners as friends.
 */
#ifndef CPPMICROSERVICES_LISTENERTOKEN_H
#define CPPMICROSERVICES_LISTENERTOKEN_H

#include "cppmicroservices/FrameworkExport.h"

#include <cstdint>

namespace cppmicroservices
{

using ListenerTokenId = std::uint64_t;

/// Move-only handle of a registered listener; hand it back to RemoveListener.
class US_Framework_EXPORT ListenerToken
{
public:
    ListenerToken();
    ListenerToken(ListenerToken const&) = delete;
    ListenerToken& operator=(ListenerToken const&) = delete;
    ListenerToken(ListenerToken&& other) noexcept;
    ListenerToken& operator=(ListenerToken&& other) noexcept;

    explicit operator bool() const;

private:
    friend class BundleContext;
    friend class ServiceListeners;

    explicit ListenerToken(ListenerTokenId id);
    ListenerTokenId Id() const;

    ListenerTokenId tokenId;
};

} // namespace cppmicroservices

#endif
