// Bringing files into the library: one checked file at a time, and batches of files and
// capture packs with their report. Message thread.
#include "galdris/library/Library.h"

#include "galdris/library/CapturePack.h"
#include "galdris/library/MoveWithoutReplacing.h"
#include "galdris/models/ModelLoader.h"
#include "platform/files/FileStatus.h"
#include "platform/files/ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

namespace galdris
{
namespace fs = std::filesystem;

namespace
{
// Repeats the open while a signal interrupts it, so a -1 from here is a real failure with errno
// still set by the last attempt. The mode takes effect only when the flags include O_CREAT.
int openNoInterrupt(const char* path, int flags, mode_t mode = 0)
{
    int fd;
    do
        fd = ::open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Non-blocking, so a FIFO swapped in returns at once; the descriptor, not the path, is checked.
int openRegularForReading(const fs::path& file)
{
    const int fd = openNoInterrupt(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The whole source into a new file; whether every byte reached the disk.
bool copyWhole(const fs::path& source, const fs::path& target)
{
    const int in = openRegularForReading(source);
    if (in < 0)
        return false;
    // O_EXCL makes the open fail when something already has the name, a link included, so the copy
    // goes only into a file created here.
    const int out = openNoInterrupt(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0)
    {
        ::close(in);
        return false;
    }
    std::vector<char> buffer(65536);
    bool ok = true;
    for (;;)
    {
        const auto got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            ok = false;
        if (got <= 0)
            break;
        if (!platform::writeAll(out, buffer.data(), static_cast<std::size_t>(got)))
        {
            ok = false;
            break;
        }
    }
    // The call stands left of && so that it runs even after a failed read or write; the same goes
    // for the close below. An earlier false in ok is kept. On false the partial target stays on
    // disk, and the caller has to remove it, as importFile does.
    ok = ::fsync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    ::close(in);
    return ok;
}

// A name the listing would hide (a leading dot) or take for a sidecar ("Lead.nam.json")
// becomes one it shows: ".x.nam" gives "x.nam", ".nam" "capture.nam", the other "Lead_nam.json".
std::string listedName(std::string name)
{
    if (!name.empty() && name.front() == '.')
    {
        // A name of dots alone, such as "...", has no start and becomes "capture".
        const auto start = name.find_first_not_of('.');
        const auto rest = start == std::string::npos ? std::string() : name.substr(start);
        if (rest.empty())
            name = "capture";
        else if (rest.find('.') == std::string::npos)
            name = "capture." + rest;
        else
            name = rest;
    }
    // Tested after the dots are stripped, because that can bring out a sidecar name:
    // ".Lead.nam.json" is first "Lead.nam.json" and then "Lead_nam.json".
    if (isSidecar(pathFromUtf8(name)))
    {
        // In "Lead.nam.json" outer is 8 and inner is 4, so the dot before "nam" is replaced and
        // the last extension stays. Both searches must find a dot, so isSidecar may accept only
        // names with two.
        const auto outer = name.rfind('.');
        const auto inner = name.rfind('.', outer - 1);
        name[inner] = '_';
    }
    return name;
}

// Whether anything, a dangling link included, is at the path; false when that cannot be read.
bool taken(const fs::path& path)
{
    std::error_code error;
    const auto status = fs::symlink_status(path, error);
    return !error && fs::exists(status);
}

fs::path pathOf(const juce::File& file) { return pathFromUtf8(file.getFullPathName().toStdString()); }

// The zip local file header signature "PK\3\4" opens the file; one that cannot be opened is not a zip.
bool startsLikeZip(const fs::path& file)
{
    const int fd = openRegularForReading(file);
    if (fd < 0)
        return false;
    unsigned char head[4] = {};
    std::size_t got = 0;
    // One read may return fewer bytes than asked for, so the loop goes on until four are in. A
    // shorter file ends it early with got below four, and the result is false.
    while (got < sizeof(head))
    {
        const auto n = ::read(fd, head + got, sizeof(head) - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return got == sizeof(head) && head[0] == 0x50 && head[1] == 0x4B && head[2] == 0x03 && head[3] == 0x04;
}

// The part before the last ".", unless that dot is the first character.
juce::String withoutExtension(const juce::String& name)
{
    const int dot = name.lastIndexOfChar('.');
    return dot > 0 ? name.substring(0, dot) : name;
}
} // namespace

// Both separators count on every platform, so "packs\Lead.nam" gives "Lead.nam". A name ending in
// a separator leaves nothing and becomes "capture".
std::string safeFileName(const std::string& name)
{
    const auto cut = name.find_last_of("/\\");
    auto leaf = cut == std::string::npos ? name : name.substr(cut + 1);
    if (leaf.empty() || leaf == "." || leaf == "..")
        return "capture";
    return leaf;
}

// Judges the name alone, without regard to case; importFile decides by loading the content. A leaf
// that is only an extension, such as ".nam", passes because the whole leaf is compared when its
// dot comes first.
bool isImportable(const juce::String& name)
{
    const auto leaf = name.fromLastOccurrenceOf("/", false, false);
    const int dot = leaf.lastIndexOfChar('.');
    const auto extension = (dot > 0 ? leaf.substring(dot) : leaf).toLowerCase();
    return extension == ".nam" || extension == ".aidax" || extension == ".json" || extension == ".wav";
}

// With "Lead.nam" taken the next tries are "Lead (2).nam", "Lead (3).nam" and so on up to 9999.
// The answer reserves nothing: the name can be taken before it is used, which is why importFile
// ends with a move that does not replace. The ".copy" name after the last try is returned without
// a look at the disk.
std::string Library::uniqueName(const std::string& wanted) const
{
    if (!taken(folderPath / pathFromUtf8(wanted)))
        return wanted;
    const auto dot = wanted.rfind('.');
    // A leading dot starts no extension, so ".nam" would become ".nam (2)". The name ".." is
    // excluded because its last dot is at position 1 and would otherwise split it.
    const bool hasExtension = dot != std::string::npos && dot > 0 && wanted != "..";
    const auto stem = hasExtension ? wanted.substr(0, dot) : wanted;
    const auto extension = hasExtension ? wanted.substr(dot) : std::string();
    for (int n = 2; n <= 9999; ++n)
    {
        auto candidate = stem + " (" + std::to_string(n) + ")" + extension;
        if (!taken(folderPath / pathFromUtf8(candidate)))
            return candidate;
    }
    return wanted + ".copy";
}

// The checks and the trial load come before anything is written, so a source refused there leaves
// the library as it was. Sidecar and index record follow only once the file has its final name,
// since both are tied to that name.
ImportResult Library::importFile(const fs::path& source, const std::string& pack) const
{
    ImportResult result;
    if (!exists())
    {
        result.error = importMessage::libraryUncreatable;
        return result;
    }
    if (platform::fileStatus(source).kind != platform::FileStatus::regular)
    {
        result.error = importMessage::fileMissing;
        return result;
    }
    // The file must load as a model before it is copied; the info of this same load later fills
    // the entry.
    auto loaded = loadModelFile(source);
    if (!loaded.ok())
    {
        result.error = loaded.message.isNotEmpty() ? loaded.message.toStdString() : importMessage::unreadable;
        return result;
    }

    // The order matters: uniqueName has to see the final spelling, because dropping a path or a
    // leading dot can produce a name that is already in the folder.
    const auto name = uniqueName(listedName(safeFileName(utf8FromPath(source.filename()))));
    const auto target = folderPath / pathFromUtf8(name);
    // A hidden name the listing skips; the move never overwrites a name taken meanwhile.
    const auto temporary = folderPath / pathFromUtf8(".import-" + juce::Uuid().toString().toStdString() + ".tmp");
    // The move is tried only after a complete copy, so a partial file never appears under the
    // final name. The temporary lies in the target's own folder, which keeps the move within one
    // directory. If either step fails, the unlink clears what was written and does nothing when
    // there is no file.
    if (!copyWhole(source, temporary) || !moveWithoutReplacing(temporary, target))
    {
        ::unlink(temporary.c_str());
        result.error = importMessage::copyFailed;
        return result;
    }

    auto entry = entryFromModelInfo(name, loaded.model->info(), target);
    entry.importedAt = unixNow();
    writeMeta(entry); // the listing rebuilds a missing sidecar
    if (!pack.empty())
        updateIndex([&](nlohmann::json& entries) {
            // Indexing a missing name inserts null, so the test below covers both a new record and
            // one of the wrong type. An existing object keeps its other members, such as its
            // source.
            auto& record = entries[name];
            if (!record.is_object())
                record = nlohmann::json::object();
            record["pack"] = pack;
        });

    result.ok = true;
    result.name = name;
    return result;
}

// Each file succeeds or fails by itself: a failure adds a line to the report and the loop goes on.
// Added names are the ones given in the library, which may differ from the source names.
ImportReport Library::importFiles(const juce::Array<juce::File>& files) const
{
    ImportReport report;
    const auto count = files.size();
    // With one file chosen the message stands alone; with several it reads "Lead.nam: " and the
    // message. Errors concerning a zip or its members do not use this and carry a name even for a
    // single file.
    const auto lineFor = [count](const juce::String& name, const std::string& error) {
        return count == 1 ? error : name.toStdString() + ": " + error;
    };
    // The pack members' records, written in one index update at the end.
    std::vector<std::pair<std::string, std::string>> packOf;

    // Packs are unpacked next to the library folder, not inside it. An empty File means there is
    // no usable library, and each zip is then refused below.
    const auto staging = usable() ? juce::File(juce::String::fromUTF8(utf8FromPath(folderPath.parent_path() / "import").c_str()))
                                  : juce::File();
    for (const auto& file : files)
    {
        const auto name = file.getFileName();
        const auto path = pathOf(file);
        if (path.empty() || platform::fileStatus(path).kind != platform::FileStatus::regular)
        {
            report.failed.push_back(lineFor(name, importMessage::fileMissing));
            continue;
        }
        // The content decides, not the extension: a zip named "Lead.nam" is unpacked as a pack.
        if (!startsLikeZip(path))
        {
            const auto imported = importFile(path, {});
            if (imported.ok)
                report.added.push_back(imported.name);
            else
                report.failed.push_back(lineFor(name, imported.error));
            continue;
        }
        if (staging == juce::File())
        {
            report.failed.push_back(name.toStdString() + ": " + importMessage::libraryUncreatable);
            continue;
        }

        // A fresh folder for each pack keeps equal member names in two packs, or in two running
        // instances, from colliding.
        const auto packFolder = staging.getChildFile(juce::Uuid().toString());
        auto unpacked = unpackCapturePack(file, packFolder);
        // An error does not end the pack: files listed in spite of it are still imported below, so
        // one zip can add both a failure line and captures.
        if (unpacked.error.isNotEmpty())
            report.failed.push_back(name.toStdString() + ": " + unpacked.error.toStdString());
        else if (unpacked.files.isEmpty())
            report.failed.push_back(name.toStdString() + ": " + importMessage::noCaptures);

        // Natural order puts "Gain 2" before "Gain 10". It also settles which of two equal member
        // names keeps the plain form and which gets " (2)".
        std::sort(unpacked.files.begin(), unpacked.files.end(), [](const juce::File& a, const juce::File& b) {
            return a.getFileName().compareNatural(b.getFileName(), false) < 0;
        });
        const auto pack = withoutExtension(name).toStdString();
        for (const auto& extracted : unpacked.files)
        {
            // The empty pack name keeps importFile from updating the index for each member; the
            // names are collected in packOf instead.
            const auto imported = importFile(pathOf(extracted), {});
            if (imported.ok)
            {
                report.added.push_back(imported.name);
                if (!pack.empty())
                    packOf.emplace_back(imported.name, pack);
            }
            else
                report.failed.push_back(extracted.getFileName().toStdString() + ": " + imported.error);
        }
        // Safe only after the loop, since importFile reads its sources from here; the library
        // holds its own copies by then.
        packFolder.deleteRecursively();
    }

    // Another instance may be unpacking into it: only an empty staging folder goes.
    if (std::error_code error; staging != juce::File() && fs::is_directory(pathOf(staging), error)
                               && fs::is_empty(pathOf(staging), error) && !error)
        staging.deleteFile();

    // One update serves all packs of the batch, so fifty captures cost one index update instead of
    // fifty.
    if (!packOf.empty())
        updateIndex([&](nlohmann::json& entries) {
            for (const auto& [fileName, pack] : packOf)
            {
                auto& record = entries[fileName];
                if (!record.is_object())
                    record = nlohmann::json::object();
                record["pack"] = pack;
            }
        });
    return report;
}
} // namespace galdris
