// The processor's library conveniences for one slot: the snapshot the face polls, the entries
// a slot takes, stepping through them and loading one as recently used. Message thread only.
#include "galdris/GaldrisProcessor.h"

#include "galdris/library/LibrarySearch.h"

#include <algorithm>
#include <set>

namespace galdris
{
namespace
{
// The entries a slot plays: cabinets for slots 1 and 3, captures for 0 and 2, in library order.
std::vector<LibraryEntry> entriesForSlot(std::vector<LibraryEntry> entries, int slot)
{
    return keepKind(std::move(entries), ! isCabinetSlot(slot));
}

// The file name of a slot's path; a relative path is taken from the working folder, as
// juce::File needs an absolute one.
juce::String fileNameOf(const juce::String& path)
{
    if (path.isEmpty())
        return {};
    return juce::File::getCurrentWorkingDirectory().getChildFile(path).getFileName();
}

bool includesCabinet(const ModelInfo& info) { return info.gearType.contains("cab"); }
} // namespace

CaptureInfo GaldrisProcessor::captureInfo() const
{
    CaptureInfo info;
    if (const auto* amp = engine.first.amp.current.load(); amp != nullptr)
    {
        info.ampLoaded = true;
        info.ampDisplayName = modelDisplayName(amp->info());
        info.ampInfoLine = modelInfoLine(amp->info());
        info.ampResampled = amp->info().resampling;
        info.ampHasCab = includesCabinet(amp->info());
    }
    if (const auto* cabinet = engine.first.cabinet.current.load(); cabinet != nullptr)
    {
        info.cabLoaded = true;
        info.cabDisplayName = modelDisplayName(cabinet->info());
        info.cabInfoLine = modelInfoLine(cabinet->info());
    }

    // Without a second amp the second chain plays copies of slots 0 and 1: nothing to report.
    info.secondRig = engine.secondAmpLoaded.load();
    if (info.secondRig)
    {
        if (const auto* amp = engine.second.amp.current.load(); amp != nullptr)
        {
            info.ampBLoaded = true;
            info.ampBDisplayName = modelDisplayName(amp->info());
            info.ampBInfoLine = modelInfoLine(amp->info());
            info.ampBHasCab = includesCabinet(amp->info());
        }
        if (const auto* cabinet = engine.second.cabinet.current.load(); cabinet != nullptr)
        {
            info.cabBLoaded = true;
            info.cabBDisplayName = modelDisplayName(cabinet->info());
            info.cabBInfoLine = modelInfoLine(cabinet->info());
        }
    }

    info.measured = measured;

    juce::String* fileFields[] = { &info.ampFileName, &info.cabFileName, &info.ampBFileName, &info.cabBFileName };
    for (size_t slot = 0; slot < 4; ++slot)
    {
        // A preview's own file name means nothing to the user.
        info.preview[slot] = slotStates[slot].previewPath.isNotEmpty();
        *fileFields[slot] = info.preview[slot] ? juce::String() : fileNameOf(slotPaths[slot]);
    }

    info.notice = notice;
    info.noticeSlot = noticeSlot;
    info.changeCount = changeCounter.load();
    return info;
}

std::vector<LibraryEntry> GaldrisProcessor::libraryForSlot(int slot) const
{
    if (!isValidSlot(slot))
        return {};
    return entriesForSlot(library.entries(), slot);
}

bool GaldrisProcessor::canStepLibrary(int slot) const
{
    return isValidSlot(slot) && canStepLibrary(slot, library.entries());
}

bool GaldrisProcessor::canStepLibrary(int slot, const std::vector<LibraryEntry>& entries) const
{
    if (!isValidSlot(slot))
        return false;
    // The second cabinet steps only with a second amp.
    if (slot == 3 && slotPaths[2].isEmpty())
        return false;
    const auto names = entryNames(entriesForSlot(entries, slot));
    if (names.empty())
        return false;
    if (names.size() == 1)
        return names.front() != slotNames[static_cast<size_t>(slot)].toStdString();
    return true;
}

bool GaldrisProcessor::stepLibrary(int slot, int direction)
{
    if (!isValidSlot(slot) || direction == 0)
        return false;
    const auto names = entryNames(libraryForSlot(slot));
    const auto n = static_cast<long>(names.size());
    if (n == 0)
        return false;
    const long step = direction > 0 ? 1 : -1;

    const auto current = std::find(names.begin(), names.end(), slotNames[static_cast<size_t>(slot)].toStdString());
    // From the current entry on, never reloading it; from outside the library, from one end.
    const bool found = current != names.end();
    const long from = found ? static_cast<long>(current - names.begin()) + step : (step > 0 ? 0 : n - 1);
    for (long tried = 0; tried < n - (found ? 1 : 0); ++tried)
    {
        const long at = (((from + tried * step) % n) + n) % n;
        // A failed load has posted its own notice; the next entry may still play.
        if (loadFromLibraryByName(juce::String::fromUTF8(names[static_cast<size_t>(at)].c_str()), slot))
        {
            commitSlot(slot);
            return true;
        }
    }
    return false;
}

bool GaldrisProcessor::loadFromLibrary(int slot, const std::string& fileName)
{
    if (!isValidSlot(slot))
        return false;
    if (!loadFromLibraryByName(juce::String::fromUTF8(fileName.c_str()), slot))
        return false;
    commitSlot(slot);
    library.markLoaded(fileName);
    return true;
}

juce::String GaldrisProcessor::loadFirstImported(int slot, const ImportReport& report)
{
    const bool secondRig = slot == 2 || slot == 3;
    const int ampSlot = secondRig ? 2 : 0;
    const int cabinetSlot = secondRig ? 3 : 1;

    std::set<std::string> cabinets;
    for (const auto& entry : keepKind(library.entries(), false))
        cabinets.insert(entry.fileName);

    juce::String message;
    const auto isCabinet = [&](const std::string& name) { return cabinets.count(name) > 0; };
    if (const auto capture = std::find_if_not(report.added.begin(), report.added.end(), isCabinet);
        capture != report.added.end() && !loadFromLibrary(ampSlot, *capture))
        message = notice;

    if (secondRig && slotPaths[2].isEmpty())
        return message;
    if (const auto cabinet = std::find_if(report.added.begin(), report.added.end(), isCabinet);
        cabinet != report.added.end() && !loadFromLibrary(cabinetSlot, *cabinet))
        message = notice;
    return message;
}
} // namespace galdris
