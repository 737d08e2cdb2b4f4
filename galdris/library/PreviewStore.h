#pragma once

#include <filesystem>
#include <string>

namespace galdris
{
// The folder of previews that were not kept yet: one folder per processor instance under
// root/"t3k_preview", one per slot inside it.
// A stand-in: it names the folders and writes or deletes nothing.
class PreviewStore
{
public:
    PreviewStore() = default;
    // Touches no file. An empty root gives a store without a folder.
    PreviewStore(std::filesystem::path rootFolder, const std::string& instanceId);

    std::filesystem::path pathFor(int slot) const;
    // Whether the path lies inside this instance's folder (lexically; touches no file).
    bool contains(const std::filesystem::path& path) const;
    // Removes the slot's previews except the numbered folder that holds keep (may be empty,
    // then the slot's folder goes too).
    void removeSlotFiles(int slot, const std::filesystem::path& keep);
    // The slot's folder goes entirely.
    void clearSlot(int slot);
    // Deletes this instance's folder.
    void removeAll();
    // Deletes folders of other instances that are a day old.
    void purgeStale();

    const std::filesystem::path& root() const { return rootFolder; }
    const std::filesystem::path& folder() const { return instanceFolder; }

private:
    std::filesystem::path rootFolder;
    std::filesystem::path instanceFolder;
};
} // namespace galdris
