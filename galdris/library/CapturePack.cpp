#include "galdris/library/CapturePack.h"

#include "galdris/library/ImportResult.h"
#include "galdris/library/Library.h"
#include "galdris/library/MoveWithoutReplacing.h"
#include "platform/files/ReplaceFile.h"
#include "platform/text/Utf8Text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace galdris
{
namespace fs = std::filesystem;

namespace
{
constexpr int outputBufferBytes = 16384;
// Room for a " k" suffix and the file system's 255-byte name limit.
constexpr int maxLeafBytes = 240;

fs::path pathOf(const juce::File& file) { return pathFromUtf8(file.getFullPathName().toStdString()); }
juce::File fileOf(const fs::path& path) { return juce::File(juce::String::fromUTF8(utf8FromPath(path).c_str())); }

// The leaf an entry would be extracted under; empty when the entry is skipped by its name,
// its kind or its declared size.
juce::String keptLeaf(const juce::ZipFile::ZipEntry& entry, const PackLimits& limits)
{
    // JUCE keeps a name's bytes as they were, and its string operations walk past the end of a
    // name that is not UTF-8: such an entry is skipped before any of them touches it.
    const auto* raw = entry.filename.toRawUTF8();
    if (!platform::isWellFormedUtf8(raw, std::strlen(raw)))
        return {};
    const auto name = entry.filename.replaceCharacter('\\', '/');
    if (name.isEmpty() || name.endsWithChar('/') || name.startsWith("__MACOSX/") || entry.isSymbolicLink)
        return {};
    const auto leaf = name.fromLastOccurrenceOf("/", false, false);
    if (leaf.isEmpty() || leaf.startsWithChar('.') || leaf == "..")
        return {};
    if (!isImportable(leaf) || entry.uncompressedSize > limits.maxEntryBytes || entry.uncompressedSize < 0)
        return {};
    if (static_cast<int>(leaf.getNumBytesAsUTF8()) > maxLeafBytes)
        return {};
    return leaf;
}

// Free bytes on the volume the destination will be on: that of its nearest existing folder.
std::int64_t freeBytesFor(const fs::path& destination)
{
    std::error_code error;
    for (auto folder = destination; !folder.empty(); folder = folder.parent_path())
    {
        if (fs::is_directory(folder, error))
        {
            const auto space = fs::space(folder, error);
            return error ? -1 : static_cast<std::int64_t>(space.available);
        }
        if (folder == folder.parent_path())
            break;
    }
    return -1;
}

enum class Copy
{
    complete,
    wrongSize, // the data is not what the directory declares: a damaged entry or a zip bomb
    writeFailed,
};

// Reads at most one byte more than declared, so an entry that inflates beyond its size costs
// no more than that.
Copy copyEntry(juce::InputStream& in, int fd, std::int64_t declared)
{
    std::vector<char> buffer(outputBufferBytes);
    std::int64_t total = 0;
    std::size_t pending = 0;
    while (total <= declared)
    {
        const auto room = static_cast<std::int64_t>(buffer.size() - pending);
        const auto want = static_cast<int>(std::min<std::int64_t>(room, declared + 1 - total));
        const int got = in.read(buffer.data() + pending, want);
        if (got <= 0)
            break;
        total += got;
        pending += static_cast<std::size_t>(got);
        if (pending == buffer.size())
        {
            if (!platform::writeAll(fd, buffer.data(), pending))
                return Copy::writeFailed;
            pending = 0;
        }
    }
    if (total != declared)
        return Copy::wrongSize;
    return platform::writeAll(fd, buffer.data(), pending) ? Copy::complete : Copy::writeFailed;
}

// The leaf, or "stem k.ext" for the first k from 2 with nothing of that name in the folder.
fs::path freeTarget(const fs::path& folder, const juce::String& leaf, int& k)
{
    for (;; ++k)
    {
        const auto name = k < 2 ? leaf
                                : leaf.upToLastOccurrenceOf(".", false, false) + " " + juce::String(k)
                                      + leaf.fromLastOccurrenceOf(".", true, false);
        const auto target = folder / pathFromUtf8(name.toStdString());
        std::error_code error;
        if (!fs::exists(fs::symlink_status(target, error)))
            return target;
    }
}
} // namespace

PackUnpack unpackCapturePack(const juce::File& zip, const juce::File& destination, const PackLimits& limits)
{
    PackUnpack result;
    if (zip.getSize() > limits.maxZipBytes)
    {
        result.error = importMessage::packTooLarge;
        return result;
    }

    juce::ZipFile archive(new juce::FileInputSource(zip));
    const int count = archive.getNumEntries();
    if (count < 1 || count > limits.maxEntries)
    {
        result.error = importMessage::packUnreadable;
        return result;
    }

    // The directory's sizes are what an honest pack will write: all of them must fit before
    // the first byte is extracted.
    std::vector<juce::String> leaves(static_cast<std::size_t>(count));
    std::int64_t declaredTotal = 0;
    for (int i = 0; i < count; ++i)
        if (const auto* entry = archive.getEntry(i); entry != nullptr)
        {
            leaves[static_cast<std::size_t>(i)] = keptLeaf(*entry, limits);
            if (leaves[static_cast<std::size_t>(i)].isNotEmpty())
                declaredTotal += entry->uncompressedSize;
        }
    const auto folder = pathOf(destination);
    const auto available = freeBytesFor(folder);
    if (declaredTotal > limits.maxTotalBytes || (available >= 0 && declaredTotal > available))
    {
        result.error = importMessage::packTooLarge;
        return result;
    }

    if (!destination.createDirectory())
    {
        result.error = importMessage::packWriteFailed;
        return result;
    }
    const auto temporary = folder / ".unpacking";

    for (int i = 0; i < count; ++i)
    {
        const auto& leaf = leaves[static_cast<std::size_t>(i)];
        const auto* entry = archive.getEntry(i);
        if (leaf.isEmpty() || entry == nullptr)
            continue;
        std::unique_ptr<juce::InputStream> in(archive.createStreamForEntry(i));
        if (in == nullptr)
            continue;

        int k = 1;
        auto target = freeTarget(folder, leaf, k);
        // A leaf the platform reads as rooted would name another place.
        if (target.parent_path() != (folder / "").parent_path())
            continue;

        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0)
        {
            result.error = importMessage::packWriteFailed;
            return result;
        }
        const auto copied = copyEntry(*in, fd, entry->uncompressedSize);
        const bool closed = ::close(fd) == 0;
        in.reset();
        if (copied == Copy::wrongSize)
        {
            ::unlink(temporary.c_str());
            continue;
        }
        if (copied != Copy::complete || !closed)
        {
            ::unlink(temporary.c_str());
            result.error = importMessage::packWriteFailed;
            return result;
        }

        bool placed = false;
        for (int attempt = 0; attempt < 100 && !placed; ++attempt)
        {
            placed = moveWithoutReplacing(temporary, target);
            if (!placed && errno != EEXIST)
                break;
            if (!placed)
                target = freeTarget(folder, leaf, ++k);
        }
        if (!placed)
        {
            ::unlink(temporary.c_str());
            result.error = importMessage::packWriteFailed;
            return result;
        }
        result.files.add(fileOf(target));
    }
    return result;
}
} // namespace galdris
