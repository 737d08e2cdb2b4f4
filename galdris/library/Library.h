#pragma once

#include "galdris/library/ImportReport.h"
#include "galdris/library/ImportResult.h"
#include "galdris/library/LibraryEntry.h"
#include "galdris/library/SourceInfo.h"

#include <juce_core/juce_core.h>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace galdris
{
struct ModelInfo;

// The handle of the capture library folder. It holds nothing but the folder's path; every
// operation reads or writes the folder on the spot. Copying it copies the path. Message thread.
class Library
{
public:
    Library() = default;
    // The folder's path as UTF-8 text.
    explicit Library(const std::string& folderUtf8);

    // TOVREL_GALDRIS_LIBRARY when set and not empty, else "Tovrel/Galdris/Captures" in the
    // user's roaming application-data folder; empty when there is no such folder.
    static std::filesystem::path defaultFolder();

    const std::filesystem::path& folder() const { return folderPath; }

    // The full path of the library file of that name (UTF-8), or an empty path when the
    // name is not a bare file name or no regular file of that name lies in the folder.
    std::filesystem::path fileFor(const std::string& name) const;

    // Creates the folder and its missing parents; whether it is a directory now. False, and
    // nothing created, for an empty or relative folder.
    bool exists() const;

    // Every library file with its metadata and index record, in file-name order. Loads a file
    // only when its sidecar is missing, invalid or stale, and rewrites that sidecar.
    std::vector<LibraryEntry> entries() const;

    // Stores now as the file's "lastLoadedAt"; false for a name that is not a library file or
    // when the index could not be written.
    bool markLoaded(const std::string& fileName) const;

    // Sets or clears the file's "favorite"; false, and nothing changed, for a name that is not
    // a library file or when the index could not be written.
    bool setFavorite(const std::string& fileName, bool favorite) const;

    // The one read-modify-write of the index that every change goes through: under the
    // folder's ".library.lock" (waited for at most 2 s, then on without it), reads the entries
    // object, lets the change edit it and writes it back. An index that does not parse or has
    // the wrong shape is first set aside as ".library.json.broken-<Unix seconds>"; one that
    // exists but cannot be read makes the update write nothing and fail.
    bool updateIndex(const std::function<void(nlohmann::json& entries)>& change) const;

    // ".library.json" in the folder.
    std::filesystem::path indexPath() const;
    // The index's entries object; an empty object when it is missing, unreadable, unparsable
    // or not of the expected shape.
    nlohmann::json readIndex() const;
    // Writes {"entries": entries, "version": 1} through ".library.json.tmp"; whether the new
    // index is in place.
    bool writeIndex(const nlohmann::json& entries) const;

    // Fills the metadata fields of the entry from the file's sidecar; false when the sidecar
    // cannot be read, does not parse, or lacks "version" 3 or a non-empty "format".
    bool readMeta(const std::filesystem::path& file, LibraryEntry& entry) const;
    // Writes the entry's sidecar in place beside its file; whether it was written completely.
    bool writeMeta(const LibraryEntry& entry) const;

    // Checks the file by loading it, copies it in under a free name with its sidecar and, for a
    // non-empty pack name, records the pack (kept as given) in the index. The source is only read.
    ImportResult importFile(const std::filesystem::path& source, const std::string& pack) const;
    // The wanted name when nothing is at it in the folder, else "stem (n).ext" for the first
    // free n from 2 to 9999, else the name with ".copy" appended.
    std::string uniqueName(const std::string& wanted) const;
    // Imports the chosen captures, cabinets and zip capture packs in order; packs are unpacked
    // into the staging folder "import" beside the library folder, which is left only when used.
    ImportReport importFiles(const juce::Array<juce::File>& files) const;

    // TONE3000 source records and tone pictures.
    // Stores the file's "source" record; false when the file is not in the folder or the
    // index could not be written.
    bool recordSource(const std::string& fileName, const SourceInfo& source) const;
    // The stored record, or the default one.
    SourceInfo sourceOf(const std::string& fileName) const;
    // The first library file (in byte order of the names) downloaded from that service and
    // model and still in the folder; empty when none.
    std::string findDownloaded(const std::string& service, std::int64_t modelId) const;
    // ".tone_pictures/<toneId>.jpg" in the folder, whether or not it exists.
    std::filesystem::path picturePath(std::int64_t toneId) const;
    // Whether the tone's picture is a regular file. Only reads; any thread.
    bool hasPicture(std::int64_t toneId) const;
    // Writes the tone's picture whole or not at all; whether it is in place.
    bool savePicture(std::int64_t toneId, const void* bytes, size_t count) const;

    // Deletes the file, its sidecar, its index record and a tone picture no other record uses;
    // true when nothing is left at the file's path.
    bool remove(const std::string& fileName) const;

private:
    // Whether the folder can hold a library: a relative one would follow the working folder.
    bool usable() const;

    std::filesystem::path folderPath;
};

// Whether a name can be a library file name: not empty, not "." or "..", and without '/'
// or '\\' on every platform.
bool isBareFileName(const std::string& name);

// The part after the last '/' or '\\'; "capture" when that is empty, "." or "..".
std::string safeFileName(const std::string& name);

// Whether the name's extension (from its last ".", not a leading one) is ".nam", ".aidax",
// ".json" or ".wav", in any letter case.
bool isImportable(const juce::String& name);

// UTF-8 text to a path and back, whatever the platform's narrow encoding.
std::filesystem::path pathFromUtf8(const std::string& text);
std::string utf8FromPath(const std::filesystem::path& path);

// The entries' file names grouped by pack: packs in name order, then the single files; inside
// a group, the order of the list.
std::vector<std::string> entryNames(const std::vector<LibraryEntry>& entries);

// ASCII A-Z lowered, every other byte kept.
std::string lowerCopy(const std::string& text);
// "%hh" with two hex digits becomes that byte; every other character stays as it is.
std::string decodePercent(const std::string& text);

// A stored "source" value as a record; the default record when it is not an object.
SourceInfo sourceFromJson(const nlohmann::json& value);
// The "source" object of the index, all eleven members.
nlohmann::json sourceToJson(const SourceInfo& source);

// The sidecar of a library file: its path with ".json" appended.
std::filesystem::path sidecarPath(const std::filesystem::path& file);
// Whether a file is the sidecar of a library file (x.nam.json, x.wav.JSON, x.json.json).
bool isSidecar(const std::filesystem::path& file);
// The metadata of a loaded file; importedAt is left for the caller.
LibraryEntry entryFromModelInfo(const std::string& fileName, const ModelInfo& info,
                                const std::filesystem::path& file);

// Now, in whole seconds since 1970-01-01 UTC.
std::int64_t unixNow();
// Nanoseconds since 1970-01-01 UTC in whole seconds, truncated toward zero.
std::int64_t unixSecondsFromNanos(std::int64_t nanos);

namespace detail
{
// A clock for tests in place of the system's; nullptr restores the system clock.
using UnixClock = std::int64_t (*)();
void setUnixClock(UnixClock clock);

// How many times listings have loaded a file to rebuild its metadata, in this process.
std::int64_t libraryModelLoads();

// What writes a tone picture's bytes into its temporary file, for tests that make a write fail
// midway; nullptr restores platform::writeAll.
using PictureWriter = bool (*)(int fd, const char* data, std::size_t size);
void setPictureWriter(PictureWriter writer);
// Writes a picture whole through the target's name with ".tmp" appended and a move over the
// target, with the writer above; whether the new file is in place. Never follows a link or
// waits on a FIFO at the temporary name.
bool writePictureFile(const std::filesystem::path& target, const void* bytes, std::size_t count);

// What deletes a library file in Library::remove (whether it was deleted), for tests that make
// the deletion fail; nullptr restores the real one.
using FileRemover = bool (*)(const std::filesystem::path& file);
void setFileRemover(FileRemover remover);
} // namespace detail
} // namespace galdris
