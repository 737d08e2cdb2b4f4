// The processor's slot operations: files into slots, emptying slots, the copies of the
// first player's amp and cabinet in the second chain, and the notices for the face.
// Message thread only; the callback lock is taken only inside the hand-over.
#include "galdris/GaldrisProcessor.h"

#include "galdris/models/ModelLoader.h"
#include "galdris/SlotNotice.h"

namespace galdris
{
namespace
{
std::filesystem::path pathOf(const juce::String& fullPath) { return pathFromUtf8(fullPath.toStdString()); }

// A copy built from the file as it was parsed for the model, prepared for the chain; null
// when the model keeps no parsed file or the copy cannot be built.
std::unique_ptr<Model> prepareCopy(const Model& model, const ChainState& chain)
{
    auto copy = model.copy();
    if (copy != nullptr)
        copy->prepare(chain.sampleRate, chain.maxBlock);
    return copy;
}
} // namespace

void GaldrisProcessor::storeSlot(int slot, juce::String path, juce::String name)
{
    const std::lock_guard<std::mutex> lock(stateMutex);
    slotPaths[static_cast<size_t>(slot)] = std::move(path);
    slotNames[static_cast<size_t>(slot)] = std::move(name);
}

void GaldrisProcessor::storeSlotName(int slot, juce::String name)
{
    const std::lock_guard<std::mutex> lock(stateMutex);
    slotNames[static_cast<size_t>(slot)] = std::move(name);
}

void GaldrisProcessor::storeSlotState(int slot, SlotState state)
{
    if (! isValidSlot(slot))
        return;
    const std::lock_guard<std::mutex> lock(stateMutex);
    slotStates[static_cast<size_t>(slot)] = std::move(state);
}

void GaldrisProcessor::postNotice(juce::String text, int slot)
{
    notice = std::move(text);
    noticeSlot = slot;
    ++changeCounter;
}

bool GaldrisProcessor::loadIntoSlot(const juce::File& file, int slot)
{
    if (! isValidSlot(slot))
        return false;
    const auto s = static_cast<size_t>(slot);
    if (slot == 3 && slotPaths[2].isEmpty())
    {
        postNotice(slotNotice::chooseSecondAmpFirst, slot);
        return false;
    }

    // A path from a state, a preset or the user is only ever read, through the loader's checks.
    const auto path = file.getFullPathName();
    auto result = loadModelFile(pathOf(path));
    if (! result.ok())
    {
        postNotice(result.message, slot);
        return false;
    }
    auto model = std::move(result.model);
    const bool isCabinet = model->info().isCabinet();
    if (isCabinetSlot(slot) && ! isCabinet)
    {
        postNotice(slotNotice::captureOnCabinetSlot, slot);
        return false;
    }
    if (! isCabinetSlot(slot) && isCabinet)
    {
        postNotice(slotNotice::cabinetOnAmpSlot, slot);
        return false;
    }

    model->prepare(engine.first.sampleRate, engine.first.maxBlock);

    // A new second amp plays without the first player's cabinet that the copy brought along.
    if (slot == 2 && slotPaths[3].isEmpty() && engine.second.cabinet.current.load() != nullptr)
        installModels(nullptr, Slot::cabinetB, nullptr);

    // The third chain needs an instance of its own: a model carries running state.
    auto secondInstance = slot >= 2 ? prepareCopy(*model, engine.second) : nullptr;
    setSlotModel(std::move(model), slot, std::move(secondInstance));

    storeSlot(slot, path, {});

    const auto& state = slotStates[s];
    if (state.previewPath.isNotEmpty() && state.previewPath != slotPaths[s])
    {
        const auto kept = previews.contains(pathOf(slotPaths[s])) ? pathOf(slotPaths[s]) : std::filesystem::path();
        previews.removeSlotFiles(slot, kept);
        storeSlotState(slot, {});
    }
    if (noticeSlot == slot)
        notice = {};
    return true;
}

std::unique_ptr<Model> GaldrisProcessor::prepareModel(const juce::String& path)
{
    if (path.isEmpty())
        return nullptr;
    auto result = loadModelFile(pathOf(path));
    if (! result.ok())
        return nullptr;
    result.model->prepare(engine.second.sampleRate, engine.second.maxBlock);
    return std::move(result.model);
}

void GaldrisProcessor::setSlotModel(std::unique_ptr<Model> model, int slot, std::unique_ptr<Model> secondModel)
{
    if (! isValidSlot(slot))
        return;
    const bool empties = model == nullptr;
    installModels(std::move(model), static_cast<Slot>(slot), std::move(secondModel));
    if (! empties)
        return;
    storeSlot(slot, {}, {});
    if (slotStates[static_cast<size_t>(slot)].previewPath.isNotEmpty())
    {
        previews.clearSlot(slot);
        storeSlotState(slot, {});
    }
}

void GaldrisProcessor::refreshChain()
{
    const bool secondAmp = slotPaths[2].isNotEmpty();
    engine.secondAmpLoaded.store(secondAmp);
    if (secondAmp)
    {
        if (slotPaths[3].isEmpty() && engine.second.cabinet.current.load() != nullptr)
            installModels(nullptr, Slot::cabinetB, nullptr);
        return;
    }

    // Copies of slots 0 and 1, so the second player has an amp and a cabinet; a failure
    // here only leaves the second chain without that model.
    for (const auto& [source, target] : { std::pair { 0, Slot::ampB }, std::pair { 1, Slot::cabinetB } })
    {
        std::unique_ptr<Model> copy, secondCopy;
        const auto& path = slotPaths[static_cast<size_t>(source)];
        const Model* playing = source == 0 ? engine.first.amp.current.load() : engine.first.cabinet.current.load();
        if (path.isNotEmpty() && playing != nullptr)
        {
            copy = prepareCopy(*playing, engine.second);
            secondCopy = copy != nullptr ? prepareCopy(*playing, engine.second) : nullptr;
        }
        // A slot's model that keeps no parsed file is read again.
        if (path.isNotEmpty() && copy == nullptr)
            if (auto result = loadModelFile(pathOf(path)); result.ok())
            {
                copy = std::move(result.model);
                copy->prepare(engine.second.sampleRate, engine.second.maxBlock);
                secondCopy = prepareModel(path);
            }
        installModels(std::move(copy), target, std::move(secondCopy));
    }
}

bool GaldrisProcessor::loadFromLibraryByName(const juce::String& name, int slot)
{
    const auto path = library.fileFor(name.toStdString());
    if (path.empty())
    {
        postNotice(slotNotice::notInLibrary(name), slot);
        return false;
    }
    const bool loaded = loadIntoSlot(juce::File(juce::String::fromUTF8(utf8FromPath(path).c_str())), slot);
    if (loaded)
        storeSlotName(slot, name);
    return loaded;
}

void GaldrisProcessor::flagChainChanged()
{
    chainChanged.exchange(1);
    triggerAsyncUpdate();
}

bool GaldrisProcessor::loadCapture(const juce::File& file) { return loadSlotFile(0, file); }

bool GaldrisProcessor::loadCabinet(const juce::File& file) { return loadSlotFile(1, file); }

bool GaldrisProcessor::loadSlotFile(int slot, const juce::File& file)
{
    const bool loaded = loadIntoSlot(file, slot);
    if (loaded)
        commitSlot(slot);
    return loaded;
}

bool GaldrisProcessor::loadCaptureByName(const juce::String& name)
{
    const bool loaded = loadFromLibraryByName(name, 0);
    if (loaded)
        commitSlot(0);
    return loaded;
}

bool GaldrisProcessor::loadCabinetByName(const juce::String& name)
{
    const bool loaded = loadFromLibraryByName(name, 1);
    if (loaded)
        commitSlot(1);
    return loaded;
}

void GaldrisProcessor::commitSlot(int slot)
{
    if (slot != 3)
        refreshChain();
    flagChainChanged();
}

void GaldrisProcessor::clearSlot(int slot)
{
    if (! isValidSlot(slot))
        return;
    if (noticeSlot == slot && notice.isNotEmpty())
    {
        notice = {};
        ++changeCounter;
    }
    setSlotModel(nullptr, slot, nullptr);
    if (slot == 2)
    {
        // The second cabinet goes with the second amp.
        storeSlot(3, {}, {});
        setSlotModel(nullptr, 3, nullptr);
    }
    commitSlot(slot);
}
} // namespace galdris
