/*
 * Composes the path of a slot's preview from the root, a fixed folder, the instance id and the
 * slot number; an empty root gives empty paths.
 */
#include "galdris/PreviewStore.h"

namespace galdris
{
PreviewStore::PreviewStore(std::filesystem::path rootFolderIn, const std::string& instanceId)
    : rootFolder(std::move(rootFolderIn))
{
    if (! rootFolder.empty())
        instanceFolder = rootFolder / "t3k_preview" / instanceId;
}

std::filesystem::path PreviewStore::pathFor(int slot) const
{
    return instanceFolder.empty() ? instanceFolder : instanceFolder / std::to_string(slot);
}

void PreviewStore::removeAll() {}

void PreviewStore::purgeStale() {}
} // namespace galdris
