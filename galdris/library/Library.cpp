/*
 * Manages a folder of capture files whose metadata lives in two places: a JSON sidecar beside each
 * file caches what loading the file found, and one shared index holds pack, favourite, load time
 * and source. entries() walks the folder, takes fresh sidecars as they are, loads the other files
 * to rebuild theirs, then adds the index records and sorts. markLoaded and setFavorite change the
 * index through updateIndex, which reads, edits and replaces it under a lock file. A sidecar can
 * be made again from its capture; the index cannot, so a damaged one is renamed and kept.
 */
#include "galdris/library/Library.h"

#include "galdris/library/LibraryJson.h"
#include "galdris/models/ModelLoader.h"
#include "platform/files/AppData.h"
#include "platform/files/FileLock.h"
#include "platform/files/FileStatus.h"
#include "platform/files/ReplaceFile.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <utility>

namespace galdris
{
namespace fs = std::filesystem;
using nlohmann::json;

namespace
{
// Written into the index, but neither readIndex nor updateIndex compares it.
constexpr int indexVersion = 1;
// readMeta accepts exactly this number, so raising it makes the next listing load every capture
// again and rewrite its sidecar.
constexpr int sidecarVersion = 3;
constexpr int lockWaitMs = 2000;

// The whole text, truncating what was there; whether every byte was written.
bool writeWhole(const fs::path& file, const std::string& text)
{
    // Opening a FIFO for writing would wait for a reader and freeze the calling thread.
    if (const auto kind = platform::fileStatus(file).kind;
        kind != platform::FileStatus::missing && kind != platform::FileStatus::regular)
        return false;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    // An error may show in the write, in the flush or only in the close, so the stream is tested
    // both before and after closing.
    const bool written = out.good();
    out.close();
    return written && !out.fail();
}
} // namespace

std::filesystem::path pathFromUtf8(const std::string& text)
{
    // The detour through char8_t makes std::filesystem take the bytes as UTF-8; a plain char
    // string would be read in the platform's narrow encoding, on Windows often a code page.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string utf8FromPath(const std::filesystem::path& path)
{
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

Library::Library(const std::string& folderUtf8) : folderPath(pathFromUtf8(folderUtf8)) {}

std::filesystem::path Library::defaultFolder()
{
    // The value is returned as given; a relative one is turned down later by usable().
    if (const char* chosen = std::getenv("TOVREL_GALDRIS_LIBRARY"); chosen != nullptr && *chosen != '\0')
        return pathFromUtf8(chosen);

    // Without an application-data folder there is no library rather than one relative to
    // the working folder.
    const auto base = platform::roamingAppDataFolder();
    if (base == juce::File())
        return {};
    return pathFromUtf8(base.getFullPathName().toStdString()) / "Tovrel" / "Galdris" / "Captures";
}

bool isBareFileName(const std::string& name)
{
    return ! name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

std::filesystem::path Library::fileFor(const std::string& name) const
{
    // Without a folder there is no library, rather than one relative to the working folder.
    if (! isBareFileName(name) || folderPath.empty())
        return {};
    // If the name has a root of its own, operator/ can drop the folder from the result, hence the
    // comparison of parents below. There, appending "" and taking the parent strips a trailing
    // separator, so "lib" and "lib/" both compare as "lib".
    const auto joined = folderPath / pathFromUtf8(name);
    // A name the platform reads as rooted (a drive prefix) would leave the folder.
    if (joined.parent_path() != (folderPath / "").parent_path())
        return {};
    std::error_code error;
    const auto status = std::filesystem::status(joined, error);
    if (error || ! std::filesystem::is_regular_file(status))
        return {};
    return joined;
}

bool Library::usable() const { return !folderPath.empty() && folderPath.is_absolute(); }

bool Library::exists() const
{
    if (!usable())
        return false;
    std::error_code error;
    // The return value is not used because it is false also for a folder that was already there;
    // the directory check below decides.
    fs::create_directories(folderPath, error);
    return fs::is_directory(folderPath, error);
}

// ---- time stamps -------------------------------------------------------------------------

namespace
{
std::atomic<detail::UnixClock> testClock{nullptr};
std::atomic<std::int64_t> modelLoads{0};
} // namespace

void detail::setUnixClock(UnixClock clock) { testClock.store(clock); }

std::int64_t detail::libraryModelLoads() { return modelLoads.load(std::memory_order_relaxed); }

std::int64_t unixNow()
{
    // Loaded once into a local, so a clock reset between the test and the call cannot lead to a
    // call through null.
    if (const auto clock = testClock.load(); clock != nullptr)
        return clock();
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t unixSecondsFromNanos(std::int64_t nanos) { return nanos / 1000000000; }

// ---- names -------------------------------------------------------------------------------

std::string lowerCopy(const std::string& text)
{
    std::string lowered = text;
    for (auto& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}

namespace
{
// The value 0 to 15 of a hex digit in either case, or -1, by which decodePercent recognises a "%"
// that starts no escape.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isLibraryExtension(const std::string& loweredExtension)
{
    return loweredExtension == ".nam" || loweredExtension == ".aidax" || loweredExtension == ".json"
           || loweredExtension == ".wav";
}

// A leading dot starts no extension for std::filesystem, so a file named just ".nam" gives an
// empty text here.
std::string loweredExtension(const fs::path& name) { return lowerCopy(utf8FromPath(name.extension())); }
} // namespace

std::string decodePercent(const std::string& text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // Both digits must lie inside the text: in "%41" the last index is 2 and 2 < 3 holds,
        // while a "%4" at the end is copied as it is.
        if (text[i] == '%' && i + 2 < text.size())
        {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0)
            {
                decoded.push_back(static_cast<char>(high * 16 + low));
                // Skips the two digits; the loop's own step passes the "%". A decoded byte is not
                // looked at again, so "%2541" becomes "%41" and not "A".
                i += 2;
                continue;
            }
        }
        decoded.push_back(text[i]);
    }
    return decoded;
}

std::vector<std::string> entryNames(const std::vector<LibraryEntry>& entries)
{
    // Distinct pack names in order of first appearance, compared exactly: "Rig" and "rig" remain
    // two packs, although they sort under the same key.
    std::vector<std::string> packs;
    bool anySingle = false;
    for (const auto& entry : entries)
    {
        if (entry.pack.empty())
            anySingle = true;
        else if (std::find(packs.begin(), packs.end(), entry.pack) == packs.end())
            packs.push_back(entry.pack);
    }
    std::vector<std::pair<std::string, std::string>> keyed;
    // std::move is only a cast here; the string is moved inside emplace_back, after lowerCopy has
    // read it.
    for (auto& pack : packs)
        keyed.emplace_back(lowerCopy(pack), std::move(pack));
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Added after the sort, since an empty key would otherwise come first and put the single files
    // ahead of the packs.
    if (anySingle)
        keyed.emplace_back(std::string(), std::string());

    std::vector<std::string> names;
    names.reserve(entries.size());
    // The empty pack name at the end matches exactly the entries without a pack, so each entry is
    // listed once.
    for (const auto& [key, pack] : keyed)
        for (const auto& entry : entries)
            if (entry.pack == pack)
                names.push_back(entry.fileName);
    return names;
}

// ---- sidecars ----------------------------------------------------------------------------

fs::path sidecarPath(const fs::path& file) { return pathFromUtf8(utf8FromPath(file) + ".json"); }

// Two extensions are needed: "amp.json" has the stem "amp" and is a capture of its own, while
// "amp.nam.json" has the stem "amp.nam" and belongs to that file.
bool isSidecar(const fs::path& file)
{
    const auto name = file.filename();
    if (loweredExtension(name) != ".json")
        return false;
    return isLibraryExtension(loweredExtension(name.stem()));
}

LibraryEntry entryFromModelInfo(const std::string& fileName, const ModelInfo& info, const fs::path& file)
{
    LibraryEntry entry;
    entry.fileName = fileName;
    entry.format = info.format.toStdString();
    entry.embeddedName = info.embeddedName.toStdString();
    entry.trainedSampleRate = info.trainedSampleRate;
    entry.hasLoudness = info.hasLoudness;
    entry.loudnessDb = info.loudnessDb;
    entry.loudnessMeasured = info.loudnessMeasured;
    entry.gearMake = info.gearMake.toStdString();
    entry.gearModel = info.gearModel.toStdString();
    entry.gearType = info.gearType.toStdString();
    entry.toneType = info.toneType.toStdString();
    std::error_code error;
    const auto size = fs::file_size(file, error);
    // On failure file_size returns the largest unsigned value, which must not be stored as a size.
    entry.sizeBytes = error ? 0 : static_cast<std::int64_t>(size);
    return entry;
}

bool Library::readMeta(const fs::path& file, LibraryEntry& entry) const
{
    // Every check comes before the first assignment, so a false result leaves the caller's entry
    // untouched.
    const auto sidecar = detail::readJsonFile(sidecarPath(file), detail::maxSidecarBytes);
    if (sidecar.outcome != detail::JsonFile::parsed || !sidecar.value.is_object())
        return false;
    const auto& meta = sidecar.value;
    if (detail::integerMember(meta, "version", false).value_or(0) != sidecarVersion)
        return false;
    auto format = detail::textMember(meta, "format");
    if (format.empty())
        return false;

    // "name" is not read: the entry is always the file actually there.
    entry.fileName = utf8FromPath(file.filename());
    entry.format = std::move(format);
    entry.embeddedName = detail::textMember(meta, "embeddedName");
    // Missing members get defaults instead of failing the read; -1 stands for an unknown rate, as
    // 0 or less is not shown by entryInfoLine.
    entry.trainedSampleRate = detail::numberMember(meta, "trainedSampleRate").value_or(-1.0);
    entry.hasLoudness = detail::boolMember(meta, "hasLoudness").value_or(false);
    entry.loudnessDb = detail::numberMember(meta, "loudnessDb").value_or(0.0);
    entry.loudnessMeasured = detail::boolMember(meta, "loudnessMeasured").value_or(false);
    // A negative stored size is raised to 0, so it can match only an empty file in the freshness
    // test of entries().
    entry.sizeBytes = std::max<std::int64_t>(0, detail::integerMember(meta, "sizeBytes", true).value_or(0));
    entry.importedAt = detail::integerMember(meta, "importedAt", true).value_or(0);
    entry.gearMake = detail::textMember(meta, "gearMake");
    entry.gearModel = detail::textMember(meta, "gearModel");
    entry.gearType = detail::textMember(meta, "gearType");
    entry.toneType = detail::textMember(meta, "toneType");
    return true;
}

bool Library::writeMeta(const LibraryEntry& entry) const
{
    // The name comes from the caller; only a bare one stays inside the folder.
    if (!usable() || !isBareFileName(entry.fileName))
        return false;
    const json meta = {
        {"version", sidecarVersion},
        {"name", entry.fileName},
        {"format", entry.format},
        {"embeddedName", entry.embeddedName},
        {"trainedSampleRate", entry.trainedSampleRate},
        {"hasLoudness", entry.hasLoudness},
        {"loudnessDb", entry.loudnessDb},
        {"loudnessMeasured", entry.loudnessMeasured},
        {"sizeBytes", entry.sizeBytes},
        {"importedAt", entry.importedAt},
        {"gearMake", entry.gearMake},
        {"gearModel", entry.gearModel},
        {"gearType", entry.gearType},
        {"toneType", entry.toneType},
    };
    // The text is made before the file is opened, so a failure here does not truncate an existing
    // sidecar.
    const auto text = detail::libraryJsonText(meta);
    if (!text)
        return false;
    // No temporary file is used, unlike for the index: a sidecar cut off midway does not parse,
    // and the next listing rebuilds it.
    return writeWhole(sidecarPath(folderPath / pathFromUtf8(entry.fileName)), *text);
}

// ---- index -------------------------------------------------------------------------------

fs::path Library::indexPath() const { return folderPath / ".library.json"; }

SourceInfo sourceFromJson(const json& value)
{
    SourceInfo source;
    if (!value.is_object())
        return source;
    source.service = detail::textMember(value, "service");
    source.toneId = detail::integerMember(value, "toneId", false).value_or(0);
    source.modelId = detail::integerMember(value, "modelId", false).value_or(0);
    source.toneTitle = detail::textMember(value, "toneTitle");
    source.creator = detail::textMember(value, "creator");
    source.creatorName = detail::textMember(value, "creatorName");
    source.gear = detail::textMember(value, "gear");
    source.format = detail::textMember(value, "format");
    source.license = detail::textMember(value, "license");
    source.url = detail::textMember(value, "url");
    source.image = detail::textMember(value, "image");
    return source;
}

// The keys must stay the same as those sourceFromJson reads; a renamed one would silently come
// back as empty or 0.
json sourceToJson(const SourceInfo& source)
{
    return {
        {"service", source.service}, {"toneId", source.toneId},     {"modelId", source.modelId},
        {"toneTitle", source.toneTitle}, {"creator", source.creator}, {"creatorName", source.creatorName},
        {"gear", source.gear},       {"format", source.format},     {"license", source.license},
        {"url", source.url},         {"image", source.image},
    };
}

// Takes no lock and gives the same empty object for a missing and for a damaged index. That is
// enough for showing entries, but an update built on it could wipe the records, so updateIndex
// reads the file itself.
json Library::readIndex() const
{
    if (!usable())
        return json::object();
    // Not const, so that the entries can be moved out of the document below instead of copied.
    auto file = detail::readJsonFile(indexPath(), detail::maxIndexBytes);
    if (file.outcome == detail::JsonFile::parsed && file.value.is_object())
        if (const auto found = file.value.find("entries"); found != file.value.end() && found->is_object())
            return std::move(*found);
    return json::object();
}

bool Library::writeIndex(const json& entries) const
{
    if (!usable() || !entries.is_object())
        return false;
    std::error_code error;
    fs::create_directories(folderPath, error);
    if (!fs::is_directory(folderPath, error))
        return false;
    const json document = {{"entries", entries}, {"version", indexVersion}};
    const auto text = detail::libraryJsonText(document);
    if (!text)
        return false;
    const auto temporary = folderPath / ".library.json.tmp";
    // The move runs only after the temporary file was written completely, so a failed write leaves
    // the old index as it was.
    return writeWhole(temporary, *text) && platform::replaceFile(temporary, indexPath());
}

namespace
{
// Keeps a damaged index for the user to recover instead of overwriting it.
bool setAsideBrokenIndex(const fs::path& index)
{
    // With the clock at 1700000000 the first choice ends in ".broken-1700000000", the second in
    // ".broken-1700000000-2", and so on up to "-100".
    const auto base = utf8FromPath(index) + ".broken-" + std::to_string(unixNow());
    for (int attempt = 1; attempt <= 100; ++attempt)
    {
        const auto target = pathFromUtf8(attempt == 1 ? base : base + "-" + std::to_string(attempt));
        std::error_code error;
        // symlink_status does not follow links, so a link whose target is gone also counts as a
        // taken name.
        if (fs::exists(fs::symlink_status(target, error)))
            continue;
        fs::rename(index, target, error);
        // Only taken names lead to another attempt; a rename that fails ends the search.
        return !error;
    }
    return false;
}
} // namespace

bool Library::updateIndex(const std::function<void(json& entries)>& change) const
{
    if (!usable())
        return false;
    std::error_code error;
    // The folder must be there before the lock, whose file lies inside it.
    fs::create_directories(folderPath, error);
    if (!fs::is_directory(folderPath, error))
        return false;

    // Serialises the standalone program's and the plug-ins' updates; when another holder
    // keeps it too long the update goes on without it rather than blocking the window.
    const platform::FileLock lock(folderPath / ".library.lock", lockWaitMs);

    // Read after the wait for the lock, so that changes written by the previous holder are
    // included.
    auto file = detail::readJsonFile(indexPath(), detail::maxIndexBytes);
    json entries = json::object();
    bool broken = false;
    switch (file.outcome)
    {
    case detail::JsonFile::missing:
        break;
    case detail::JsonFile::unreadable:
        // The records may still be intact in a file that cannot be read just now; going on with
        // empty entries would overwrite them.
        return false;
    case detail::JsonFile::unparsable:
        broken = true;
        break;
    case detail::JsonFile::parsed:
        if (!file.value.is_object())
        {
            broken = true;
            break;
        }
        // An object without "entries" is not damaged: the update starts from an empty set. Only an
        // "entries" of another type is.
        if (const auto found = file.value.find("entries"); found != file.value.end())
        {
            if (found->is_object())
                entries = std::move(*found);
            else
                broken = true;
        }
        break;
    }
    // Must come before writeIndex, which would replace the damaged file; if it cannot be renamed,
    // the update gives up.
    if (broken && !setAsideBrokenIndex(indexPath()))
        return false;

    // The callback works on json values, whose accessors throw on a wrong type. Nothing has been
    // written at this point, so an exception drops the edit and keeps a valid index as it was.
    try
    {
        change(entries);
    }
    catch (const std::exception&)
    {
        return false;
    }
    return writeIndex(entries);
}

namespace
{
// The record of one file, made an object when it is missing or of another type.
json& recordFor(json& entries, const std::string& fileName)
{
    // operator[] inserts null for an unknown name, and the test below turns that into an object.
    // The reference points into entries, so it must not outlive them.
    auto& record = entries[fileName];
    if (!record.is_object())
        record = json::object();
    return record;
}
} // namespace

bool Library::markLoaded(const std::string& fileName) const
{
    // Checked first so that a name without a file does not leave a record in the index.
    if (fileFor(fileName).empty())
        return false;
    return updateIndex([&](json& entries) { recordFor(entries, fileName)["lastLoadedAt"] = unixNow(); });
}

bool Library::setFavorite(const std::string& fileName, bool favorite) const
{
    if (fileFor(fileName).empty())
        return false;
    // Only this member is set; pack, source and load time in the same record stay.
    return updateIndex([&](json& entries) { recordFor(entries, fileName)["favorite"] = favorite; });
}

// ---- listing -----------------------------------------------------------------------------

std::vector<LibraryEntry> Library::entries() const
{
    std::vector<LibraryEntry> list;
    // Listing does not create the folder, unlike exists(); a missing one gives an empty list.
    if (!usable() || platform::fileStatus(folderPath).kind != platform::FileStatus::directory)
        return list;

    std::error_code error;
    fs::directory_iterator walk(folderPath, error);
    // The increment reports errors through the error code instead of throwing; a walk that breaks
    // off keeps the entries found so far.
    for (const fs::directory_iterator end; !error && walk != end; walk.increment(error))
    {
        const auto& path = walk->path();
        const auto name = path.filename();
        const auto nameText = utf8FromPath(name);
        // Names first: they cost no system call.
        if (nameText.empty() || nameText.front() == '.' || isSidecar(name)
            || !isLibraryExtension(loweredExtension(name)))
            continue;
        const auto file = platform::fileStatus(path);
        if (file.kind != platform::FileStatus::regular)
            continue;

        LibraryEntry entry;
        if (readMeta(path, entry))
        {
            // The sidecar is fresh when it is at least as new as the file and states its present
            // size. With the file at 5000 ns, a sidecar at 5000 passes and one at 4999 makes the
            // file load again.
            const auto sidecar = platform::fileStatus(sidecarPath(path));
            // A file replaced by an older copy keeps its time but rarely its size.
            if (sidecar.kind == platform::FileStatus::regular && sidecar.modifiedNanos >= file.modifiedNanos
                && entry.sizeBytes == file.sizeBytes)
            {
                list.push_back(std::move(entry));
                continue;
            }
        }

        // Relaxed order is enough, as the number is only a count and no other data depends on it.
        modelLoads.fetch_add(1, std::memory_order_relaxed);
        auto loaded = loadModelFile(path);
        // A file that does not load is left out and gets no new sidecar, so the next listing tries
        // it again.
        if (!loaded.ok())
            continue;
        // Replaces the whole entry, including what readMeta may have filled in from a stale
        // sidecar.
        entry = entryFromModelInfo(nameText, loaded.model->info(), path);
        // The capture does not tell when it was imported, so the file's modification time stands
        // in for a lost or stale sidecar's value.
        entry.importedAt = unixSecondsFromNanos(file.modifiedNanos);
        writeMeta(entry); // a failure only means the next listing rebuilds it again
        list.push_back(std::move(entry));
    }

    // Read once for the whole list. Records whose file is gone are never looked up and so do not
    // appear; files without a record keep the entry's defaults.
    const auto index = readIndex();
    for (auto& entry : list)
    {
        const auto found = index.find(entry.fileName);
        if (found == index.end() || !found->is_object())
            continue;
        const auto& record = *found;
        // Decoded on reading, so a stored "Big%20Rig" is shown and grouped as "Big Rig".
        entry.pack = decodePercent(detail::textMember(record, "pack"));
        entry.favorite = detail::boolMember(record, "favorite").value_or(false);
        entry.lastLoadedAt = detail::integerMember(record, "lastLoadedAt", false).value_or(0);
        if (const auto source = record.find("source"); source != record.end())
            entry.source = sourceFromJson(*source);
    }

    // Pairs each lowered name with its position, so the name is lowered once and not in every
    // comparison, and the sort swaps small pairs instead of whole entries. Names that differ only
    // in case compare equal, and std::sort promises no order between them.
    std::vector<std::pair<std::string, std::size_t>> order;
    order.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        order.emplace_back(lowerCopy(list[i].fileName), i);
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<LibraryEntry> sorted;
    sorted.reserve(list.size());
    for (const auto& [key, at] : order)
        sorted.push_back(std::move(list[at]));
    return sorted;
}
} // namespace galdris
