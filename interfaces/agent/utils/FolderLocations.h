#pragma once

#include "fl/filesystem/basic_path.h"

namespace agent::utils
{

// Where the host keeps its files. Handed out by the common library by const reference.
class FolderLocations
{
public:
    explicit FolderLocations(fl::filesystem::path userStorageRoot);
    ~FolderLocations();

    fl::filesystem::path userStorageRoot() const;

private:
    fl::filesystem::path m_userStorageRoot;
};

} // namespace agent::utils
