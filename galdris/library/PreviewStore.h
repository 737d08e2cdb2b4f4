#pragma once

#include "platform/files/FileLock.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

namespace galdris
{
// The folder of previews that were not kept yet: one folder per processor instance under
// root/"t3k_preview", one per slot inside it, one numbered folder per preview. Message thread.
// Every failure is silent: what a removal cannot delete stays, and a later run purges it.
class PreviewStore
{
public:
    PreviewStore() = default;
    // Touches no file. An empty, relative or top-level root gives a store without a folder,
    // which writes, purges and removes nothing.
    PreviewStore(std::filesystem::path rootFolder, const std::string& instanceId);
    ~PreviewStore();

    PreviewStore(PreviewStore&&) noexcept;
    PreviewStore& operator=(PreviewStore&&) noexcept;

    std::filesystem::path pathFor(int slot) const;
    // Writes the bytes into a fresh numbered folder of the slot; the file's full path, or an
    // empty path on any failure (then no numbered folder is left behind).
    std::filesystem::path write(int slot, const std::string& fileName, const void* bytes, std::size_t count);
    // Whether the path lies inside this instance's folder (lexically; touches no file).
    bool contains(const std::filesystem::path& path) const;
    // Removes the slot's previews except the numbered folder that holds keep (may be empty,
    // then the slot's folder goes too).
    void removeSlotFiles(int slot, const std::filesystem::path& keep);
    // The slot's folder goes entirely.
    void clearSlot(int slot);
    // Deletes this instance's folder, and "t3k_preview" when no other instance is left in it.
    void removeAll();
    // Deletes folders of other instances that are a day old and not held by a running one.
    void purgeStale();

    const std::filesystem::path& root() const { return rootFolder; }
    const std::filesystem::path& folder() const { return instanceFolder; }

    // The name of the lock file each instance holds inside its folder while it has one.
    static constexpr const char* lockFileName = ".lock";

private:
    std::filesystem::path rootFolder;
    std::filesystem::path instanceFolder;
    // Held from the write that creates the folder until removeAll, so that another
    // instance's purge never takes the folder of a pedal that still runs.
    std::unique_ptr<platform::FileLock> folderLock;
};

// The name a preview file is stored under: its last path part, or "preview.nam" when that
// is empty, "." or "..".
std::string previewFileName(const std::string& fileName);
} // namespace galdris
