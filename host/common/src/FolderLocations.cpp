#include "agent/utils/FolderLocations.h"

#include "hoststub/StandIn.h"

#include <utility>

namespace agent::utils
{

FolderLocations::FolderLocations(fl::filesystem::path userStorageRoot)
    : m_userStorageRoot(std::move(userStorageRoot))
{
}

FolderLocations::~FolderLocations() = default;

fl::filesystem::path FolderLocations::userStorageRoot() const
{
    hoststub::standin::enter(hoststub::HostCall::UserStorageRoot);
    // The copy is handed out: its destruction is journaled.
    return m_userStorageRoot;
}

} // namespace agent::utils
