#include "galdris/library/PreviewStore.h"

namespace galdris
{
namespace
{
std::string normalUtf8(const std::filesystem::path& path)
{
    const auto text = path.lexically_normal().u8string();
    return std::string(text.begin(), text.end());
}
} // namespace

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

bool PreviewStore::contains(const std::filesystem::path& path) const
{
    if (instanceFolder.empty())
        return false;
    const auto inside = normalUtf8(path);
    const auto folderText = normalUtf8(instanceFolder);
    return inside.size() > folderText.size() && inside.compare(0, folderText.size(), folderText) == 0
        && (inside[folderText.size()] == '/' || inside[folderText.size()] == '\\');
}

void PreviewStore::removeSlotFiles(int, const std::filesystem::path&) {}

void PreviewStore::clearSlot(int slot) { removeSlotFiles(slot, {}); }

void PreviewStore::removeAll() {}

void PreviewStore::purgeStale() {}
} // namespace galdris
