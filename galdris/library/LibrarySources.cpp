// TONE3000 source records, tone pictures and removing entries for good. Message thread;
// hasPicture only reads and may be asked from any thread.
#include "galdris/library/Library.h"

#include "galdris/models/LoadFile.h"
#include "platform/files/ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace galdris
{
namespace fs = std::filesystem;
using nlohmann::json;

namespace
{
std::atomic<detail::PictureWriter> pictureWriter{nullptr};
std::atomic<detail::FileRemover> fileRemover{nullptr};

bool writeBytes(int fd, const char* data, std::size_t size)
{
    if (const auto writer = pictureWriter.load())
        return writer(fd, data, size);
    return platform::writeAll(fd, data, size);
}

bool unlinkFile(const fs::path& file) { return ::unlink(file.c_str()) == 0; }

bool removeLibraryFile(const fs::path& file)
{
    if (const auto remover = fileRemover.load())
        return remover(file);
    return unlinkFile(file);
}

// Whether anything, a dangling link included, is at the path; an unreadable status counts as
// nothing there.
bool somethingAt(const fs::path& file)
{
    struct stat status {};
    return ::lstat(file.c_str(), &status) == 0;
}

// The tone id a record's source names; 0 for a record without one.
std::int64_t toneIdOf(const json& record)
{
    if (!record.is_object())
        return 0;
    const auto source = record.find("source");
    return source == record.end() ? 0 : sourceFromJson(*source).toneId;
}
} // namespace

void detail::setPictureWriter(PictureWriter writer) { pictureWriter.store(writer); }
void detail::setFileRemover(FileRemover remover) { fileRemover.store(remover); }

bool detail::writePictureFile(const fs::path& target, const void* bytes, std::size_t count)
{
    const auto temporary = pathFromUtf8(utf8FromPath(target) + ".tmp");
    // Non-blocking and without following a link, so a FIFO or a link planted at the temporary
    // name neither freezes the window nor redirects the write.
    int fd;
    do
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    struct stat status {};
    bool written = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)
                   && writeBytes(fd, static_cast<const char*>(bytes), count);
    written = ::close(fd) == 0 && written;
    // A short picture under the final name would count as the tone's picture for good.
    if (written && platform::replaceFile(temporary, target))
        return true;
    if (S_ISREG(status.st_mode))
        unlinkFile(temporary);
    return false;
}

bool Library::recordSource(const std::string& fileName, const SourceInfo& source) const
{
    if (fileFor(fileName).empty())
        return false;
    return updateIndex(
        [&](json& entries)
        {
            auto& record = entries[fileName];
            if (!record.is_object())
                record = json::object();
            record["source"] = sourceToJson(source);
        });
}

SourceInfo Library::sourceOf(const std::string& fileName) const
{
    const auto entries = readIndex();
    const auto record = entries.find(fileName);
    if (record == entries.end() || !record->is_object())
        return {};
    const auto source = record->find("source");
    return source == record->end() ? SourceInfo{} : sourceFromJson(*source);
}

std::string Library::findDownloaded(const std::string& service, std::int64_t modelId) const
{
    // The entries object keeps its members sorted by std::string's comparison, which is the
    // byte order of the names.
    const auto entries = readIndex();
    for (const auto& [name, record] : entries.items())
    {
        if (!record.is_object())
            continue;
        const auto stored = record.find("source");
        if (stored == record.end())
            continue;
        const auto source = sourceFromJson(*stored);
        if (source.service == service && source.modelId == modelId && !fileFor(name).empty())
            return name;
    }
    return {};
}

std::filesystem::path Library::picturePath(std::int64_t toneId) const
{
    return folderPath / ".tone_pictures" / (std::to_string(toneId) + ".jpg");
}

bool Library::hasPicture(std::int64_t toneId) const
{
    return toneId > 0 && detail::isRegularFile(picturePath(toneId));
}

bool Library::savePicture(std::int64_t toneId, const void* bytes, size_t count) const
{
    if (toneId <= 0 || bytes == nullptr || count == 0 || !exists())
        return false;
    std::error_code error;
    fs::create_directories(folderPath / ".tone_pictures", error);

    return detail::writePictureFile(picturePath(toneId), bytes, count);
}

bool Library::remove(const std::string& fileName) const
{
    if (!isBareFileName(fileName) || !usable())
        return false;
    const auto file = folderPath / pathFromUtf8(fileName);
    // A name the platform reads as rooted would leave the folder.
    if (file.parent_path() != (folderPath / "").parent_path())
        return false;

    // The file goes first: while it stays, its sidecar and record stay too, so it keeps its
    // pack, favourite, last-loaded time and source, and is not downloaded again.
    removeLibraryFile(file);
    if (somethingAt(file))
        return false;
    unlinkFile(sidecarPath(file));

    // Without a record the index is left as it is, byte for byte.
    if (!readIndex().contains(fileName))
        return true;
    std::int64_t toneId = 0;
    bool pictureShared = false;
    const bool written = updateIndex(
        [&](json& entries)
        {
            const auto record = entries.find(fileName);
            if (record == entries.end())
                return;
            toneId = toneIdOf(*record);
            entries.erase(record);
            for (const auto& other : entries)
                if (toneId > 0 && toneIdOf(other) == toneId)
                    pictureShared = true;
        });
    // While the record could not be dropped it still refers to the picture.
    if (written && toneId > 0 && !pictureShared)
        unlinkFile(picturePath(toneId));
    return true;
}
} // namespace galdris
