/*
 * Writes preview bytes into numbered folders and deletes them again. The constructor settles
 * whether there is a folder to work in; an empty instanceFolder marks a store that does nothing,
 * and the operations test for it first. write makes the folders on demand and takes the lock in
 * the instance folder, which purgeStale in another instance asks about before it deletes anything
 * there. removeAll deletes the folder and drops the lock, so a later write starts afresh.
 */
#include "galdris/library/PreviewStore.h"

#include <chrono>
#include <fstream>
#include <system_error>
#include <vector>

namespace galdris
{
namespace
{
namespace fs = std::filesystem;

// When all of 1 to 99999 are taken, write gives up and returns an empty path.
constexpr int maxPreviewNumber = 99999;
constexpr auto staleAge = std::chrono::hours(24);

// Makes paths comparable as text: "a/b/../c" becomes "a/c", so a path is judged by where it ends
// up.
std::string normalUtf8(const fs::path& path)
{
    const auto text = path.lexically_normal().u8string();
    return std::string(text.begin(), text.end());
}

// A root the store may write under: absolute and below the top of its file system.
bool usableRoot(const fs::path& root)
{
    if (root.empty() || ! root.is_absolute())
        return false;
    // Normalised first, so "/tmp/.." is refused just like "/".
    const auto normal = root.lexically_normal();
    return normal != normal.root_path() && ! normal.relative_path().empty();
}

// Never follows a link: remove_all deletes the link itself, not what it points at.
void removeQuietly(const fs::path& path)
{
    std::error_code error;
    fs::remove_all(path, error);
}

bool isFolder(const fs::path& path)
{
    // On a status error the type is none, which counts as no folder. A link to a folder does not
    // count either, so its target is neither written into nor listed.
    std::error_code error;
    return fs::is_directory(fs::symlink_status(path, error));
}
} // namespace

std::string previewFileName(const std::string& fileName)
{
    // Both separators cut on every platform: "a/b\c.nam" gives "c.nam", and "a/" leaves nothing
    // and falls back below.
    const auto cut = fileName.find_last_of("/\\");
    auto name = cut == std::string::npos ? fileName : fileName.substr(cut + 1);
    if (name.empty() || name == "." || name == "..")
        return "preview.nam";
    return name;
}

PreviewStore::PreviewStore(fs::path rootFolderIn, const std::string& instanceId) : rootFolder(std::move(rootFolderIn))
{
    if (usableRoot(rootFolder) && ! instanceId.empty())
        instanceFolder = rootFolder / "t3k_preview" / instanceId;
}

// Deletes no files; that takes a call to removeAll.
PreviewStore::~PreviewStore() = default;
PreviewStore::PreviewStore(PreviewStore&&) noexcept = default;
PreviewStore& PreviewStore::operator=(PreviewStore&&) noexcept = default;

fs::path PreviewStore::pathFor(int slot) const
{
    // Without the test, an empty folder joined with slot 2 would give the relative path "2" in the
    // working directory.
    return instanceFolder.empty() ? instanceFolder : instanceFolder / std::to_string(slot);
}

fs::path PreviewStore::write(int slot, const std::string& fileName, const void* bytes, std::size_t count)
{
    if (instanceFolder.empty() || fileName.empty() || bytes == nullptr || count == 0)
        return {};

    const auto slotFolder = pathFor(slot);
    std::error_code error;
    fs::create_directories(slotFolder, error);
    if (error || ! isFolder(slotFolder))
        return {};
    // The lock file lies in the instance folder, so the folder must exist by now. A lock that was
    // not obtained does not stop the write; the next write tries again.
    if (folderLock == nullptr || ! folderLock->held())
        folderLock = std::make_unique<platform::FileLock>(instanceFolder / lockFileName);

    fs::path chosen;
    for (int n = 1; n <= maxPreviewNumber && chosen.empty(); ++n)
    {
        // Takes the lowest free number: with 1 and 3 present, 2 is chosen. A dangling link counts
        // as taken, since the link itself is looked at.
        const auto candidate = slotFolder / std::to_string(n);
        std::error_code statusError;
        const auto status = fs::symlink_status(candidate, statusError);
        if (statusError || ! fs::exists(status))
            chosen = candidate;
    }
    if (chosen.empty())
        return {};
    // False also when the folder has appeared since the search, so two writers never share a
    // numbered folder.
    if (! fs::create_directory(chosen, error) || error)
        return {};

    const auto target = chosen / previewFileName(fileName);
    {
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        if (out)
            out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(count));
        // Closing flushes the last buffered bytes, so a full disk may show only here; the stream
        // is tested afterwards.
        out.close();
        if (! out)
        {
            removeQuietly(chosen);
            return {};
        }
    }
    return target;
}

bool PreviewStore::contains(const fs::path& path) const
{
    if (instanceFolder.empty())
        return false;
    const auto inside = normalUtf8(path);
    // For the folder "/r/a", the path "/r/ab/x" has the same beginning but a "b" where the
    // separator must be, so it is outside.
    const auto folderText = normalUtf8(instanceFolder);
    // Something must follow the separator: "folder/" is the folder itself.
    return inside.size() > folderText.size() + 1 && inside.compare(0, folderText.size(), folderText) == 0
        && (inside[folderText.size()] == '/' || inside[folderText.size()] == '\\');
}

void PreviewStore::removeSlotFiles(int slot, const fs::path& keep)
{
    if (instanceFolder.empty())
        return;
    const auto slotFolder = pathFor(slot);
    if (! isFolder(slotFolder))
        return;

    // A keep of "2/7/x.nam" spares the folder "2/7". A keep from another slot matches nothing
    // here, so all previews of this slot go, but the slot's folder stays.
    const auto kept = keep.empty() ? fs::path() : keep.lexically_normal().parent_path();
    std::error_code error;
    // Collected first, so that nothing is deleted from a folder while it is being iterated.
    std::vector<fs::path> doomed;
    for (fs::directory_iterator it(slotFolder, error), end; ! error && it != end; it.increment(error))
        if (kept.empty() || it->path().lexically_normal() != kept)
            doomed.push_back(it->path());
    for (const auto& path : doomed)
        removeQuietly(path);
    if (keep.empty())
        removeQuietly(slotFolder);
}

void PreviewStore::clearSlot(int slot) { removeSlotFiles(slot, {}); }

void PreviewStore::removeAll()
{
    if (instanceFolder.empty())
        return;
    removeQuietly(instanceFolder);
    // Without this, a lock still reporting held would keep the next write from locking the new
    // folder.
    folderLock.reset();

    // Only when no other instance's folder is left in it; one attempt.
    const auto shared = instanceFolder.parent_path();
    std::error_code error;
    if (isFolder(shared) && fs::is_empty(shared, error) && ! error)
        fs::remove(shared, error);
}

void PreviewStore::purgeStale()
{
    if (instanceFolder.empty())
        return;
    const auto shared = instanceFolder.parent_path();
    if (! isFolder(shared))
        return;

    const auto own = instanceFolder.lexically_normal();
    const auto now = fs::file_time_type::clock::now();
    std::error_code error;
    std::vector<fs::path> doomed;
    for (fs::directory_iterator it(shared, error), end; ! error && it != end; it.increment(error))
    {
        const auto path = it->path();
        if (path.lexically_normal() == own)
            continue;
        std::error_code timeError;
        const auto written = fs::last_write_time(path, timeError);
        // An entry whose age cannot be read stays.
        if (timeError || now - written < staleAge)
            continue;
        // A running instance holds its folder's lock, whatever the folder's age.
        if (isFolder(path) && platform::FileLock::isHeldElsewhere(path / lockFileName))
            continue;
        // Old plain files get here too, without any question about a lock.
        doomed.push_back(path);
    }
    for (const auto& path : doomed)
        removeQuietly(path);
}
} // namespace galdris
