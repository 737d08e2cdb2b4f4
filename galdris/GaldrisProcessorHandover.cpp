#include "galdris/GaldrisProcessor.h"

namespace galdris
{
void GaldrisProcessor::installModels(std::unique_ptr<Model> model, Slot slot, std::unique_ptr<Model> secondModel)
{
    const bool secondChain = slot == Slot::ampB || slot == Slot::cabinetB;
    const bool ampGroup = slot == Slot::amp || slot == Slot::ampB;
    std::unique_ptr<GaldrisEngine::RetiredModels> retired, retiredThird;
    {
        const juce::ScopedLock lock(getCallbackLock());
        retired = engine.setModels(secondChain, ampGroup, std::move(model),
                                   secondChain ? std::move(secondModel) : nullptr, &retiredThird);
    }
    // Freed here, after the lock: a long deletion never delays the audio callback.
    retired.reset();
    retiredThird.reset();
    updateLatency();
    ++changeCounter;
}
} // namespace galdris
