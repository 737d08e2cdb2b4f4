// Previews of downloaded models: played in a slot from the preview folder, then kept in the
// library with their source and tone picture, or dropped by loading or emptying the slot.
// Message thread only.
#include "galdris/GaldrisProcessor.h"

#include "galdris/models/LoadFile.h"
#include "galdris/SlotNotice.h"
#include "platform/text/Utf8Text.h"

namespace galdris
{
namespace
{
std::filesystem::path pathOf(const juce::String& fullPath) { return pathFromUtf8(fullPath.toStdString()); }
juce::String textOf(const std::filesystem::path& path) { return juce::String::fromUTF8(utf8FromPath(path).c_str()); }

// Far above any tone picture; a bigger file is not read into memory.
constexpr std::uint64_t maxPictureBytes = std::uint64_t{32} << 20;
} // namespace

bool GaldrisProcessor::previewCapture(int slot, const juce::String& fileName, juce::MemoryBlock modelBytes,
                                      const SourceInfo& source, juce::MemoryBlock pictureBytes)
{
    if (!isValidSlot(slot))
        return false;
    const auto file = previews.write(slot, fileName.toStdString(), modelBytes.getData(), modelBytes.getSize());
    if (file.empty())
    {
        postNotice(slotNotice::previewNotWritten, slot);
        return false;
    }
    const auto numbered = file.parent_path();
    if (!loadIntoSlot(juce::File(textOf(file)), slot))
    {
        std::error_code error;
        std::filesystem::remove_all(numbered, error);
        // A slot folder made for this preview alone goes too; it is empty now.
        if (slotStates[static_cast<size_t>(slot)].previewPath.isEmpty())
            std::filesystem::remove(numbered.parent_path(), error);
        return false;
    }

    SlotState state;
    state.previewPath = textOf(file);
    state.previewName = state.previewPath.fromLastOccurrenceOf(juce::File::getSeparatorString(), false, false)
                            .upToLastOccurrenceOf(".", false, false);
    state.source = source;
    if (pictureBytes.getSize() > 0)
    {
        const auto picture = numbered / "tone.jpg";
        if (detail::writePictureFile(picture, pictureBytes.getData(), pictureBytes.getSize()))
            state.picturePath = textOf(picture);
    }
    storeSlotState(slot, std::move(state));
    ++changeCounter;
    commitSlot(slot);
    return true;
}

ImportResult GaldrisProcessor::keepPreview(int slot)
{
    ImportResult result;
    if (!isValidSlot(slot) || slotStates[static_cast<size_t>(slot)].previewPath.isEmpty())
    {
        result.error = slotNotice::nothingPreviewed;
        return result;
    }
    const auto state = slotStates[static_cast<size_t>(slot)];
    const auto& source = state.source;

    // A model downloaded before is in the library already: the slot takes that file.
    if (source.modelId > 0 && !source.service.empty())
        if (auto name = library.findDownloaded(source.service, source.modelId); !name.empty())
        {
            result.ok = true;
            result.name = std::move(name);
        }
    if (!result.ok)
    {
        result = library.importFile(pathOf(state.previewPath), source.toneTitle);
        if (!result.ok)
        {
            postNotice(platform::textFromUtf8(result.error), slot); // may quote a name from the download
            return result;
        }
        if (!source.service.empty())
            library.recordSource(result.name, source);
    }

    // The first picture of a tone stays; later ones from the same tone are the same picture.
    if (source.toneId > 0 && state.picturePath.isNotEmpty() && !library.hasPicture(source.toneId))
        if (const auto picture = detail::readRegularFile(pathOf(state.picturePath), maxPictureBytes);
            picture.outcome == detail::FileBytes::read && !picture.bytes.empty())
            library.savePicture(source.toneId, picture.bytes.data(), picture.bytes.size());

    // The same capture keeps playing, now referred to by its library file.
    const auto kept = library.fileFor(result.name);
    storeSlot(slot, kept.empty() ? juce::String() : textOf(kept), juce::String::fromUTF8(result.name.c_str()));
    previews.clearSlot(slot);
    storeSlotState(slot, {});
    if (noticeSlot == slot)
        notice = {};

    library.markLoaded(result.name);
    ++changeCounter;
    // Only the latency is refreshed: the chain itself did not change.
    triggerAsyncUpdate();
    return result;
}
} // namespace galdris
