/*
 * Keeps one shared set of decoded pictures for the small pedals and paints them at fixed places in
 * the tile's design space. The set is created on first use and filled by setAssets; each painter
 * then hands its image, centre and size to drawImageCentred, which skips images that were not
 * loaded. Access has no lock, so loading and painting must stay on one thread.
 */
#include "board_ui/look/WembrelAssets.h"

#include <juce_events/juce_events.h>

#include <array>
#include <cstdlib>

namespace wembrel_ui
{
namespace
{
// Process-wide, but released by JUCE's shutdown: a host that unloads the module must not be
// left with images that outlive JUCE.
class SharedImages : public juce::DeletedAtShutdown
{
public:
    // Resets the singleton's pointer, which would otherwise dangle after JUCE deletes the object
    // at shutdown.
    ~SharedImages() override { clearSingletonInstance(); }

    juce::Image knob, foot;
    std::array<juce::Image, 4> nails;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL(SharedImages)
};

JUCE_IMPLEMENT_SINGLETON(SharedImages)

SharedImages* images() { return SharedImages::getInstance(); }
} // namespace

void setAssets(const void* knobData, size_t knobSize, const void* footData, size_t footSize,
               const void* const nailData[4], const size_t nailSizes[4])
{
    auto* shared = images();
    // Tests both, so a failed decode of either lets a later call try again.
    if (shared->knob.isValid() && shared->foot.isValid())
        return;
    // Leaves before the nails too: without knob and footswitch data nothing is loaded.
    if (knobData == nullptr || knobSize == 0 || footData == nullptr || footSize == 0)
        return;

    shared->knob = juce::ImageFileFormat::loadFrom(knobData, knobSize);
    shared->foot = juce::ImageFileFormat::loadFrom(footData, footSize);
    for (size_t i = 0; i < shared->nails.size(); ++i)
        if (nailData != nullptr && nailSizes != nullptr && nailData[i] != nullptr && nailSizes[i] > 0)
            shared->nails[i] = juce::ImageCache::getFromMemory(nailData[i], static_cast<int>(nailSizes[i]));
}

bool assetsPresent()
{
    const auto* shared = images();
    return shared->knob.isValid() && shared->foot.isValid();
}

juce::Image knobImage() { return images()->knob; }
juce::Image footImage() { return images()->foot; }

void drawImageCentred(juce::Graphics& g, const juce::Image& image, juce::Point<float> centre, float width, float height)
{
    if (! image.isValid())
        return;
    juce::Graphics::ScopedSaveState state(g);
    // drawImage uses the current opacity, so a translucent colour set earlier would fade the
    // picture; the saved state undoes this on return.
    g.setOpacity(1.0f);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    // Skips costly high-quality resampling when nothing would be visible.
    if (g.isClipEmpty())
        return;
    const juce::Rectangle<float> box(centre.x - width / 2.0f, centre.y - height / 2.0f, width, height);
    // Fills the box exactly, so an image of other proportions is distorted.
    g.drawImage(image, box, juce::RectanglePlacement::stretchToFit);
}

void drawKnobBase(juce::Graphics& g, juce::Point<float> centre) { drawImageCentred(g, images()->knob, centre, 116.0f, 116.0f); }

void drawFootBase(juce::Graphics& g, juce::Point<float> centre) { drawImageCentred(g, images()->foot, centre, 110.0f, 110.0f); }

void drawPlate(juce::Graphics& g, const juce::Image& plate) { drawImageCentred(g, plate, { 180.0f, 358.0f }, 260.0f, 166.0f); }

void drawNails(juce::Graphics& g, float width, float height)
{
    const auto& nails = images()->nails;
    // Top left, top right, bottom left, bottom right, the order nailData must follow. At width 360
    // the right-hand pair sits at x = 314.
    const std::array<juce::Point<float>, 4> centres { { { 46.0f, 62.0f }, { width - 46.0f, 62.0f }, { 46.0f, height - 62.0f },
                                                        { width - 46.0f, height - 62.0f } } };
    for (size_t i = 0; i < centres.size(); ++i)
        drawImageCentred(g, nails[i].isValid() ? nails[i] : nails[0], centres[i], 44.0f, 44.0f);
}

bool snapshotBase()
{
    // Only presence counts: a value of "0" also switches it on.
    static const bool set = std::getenv("WEMBREL_SNAPSHOT_BASE") != nullptr;
    return set;
}
} // namespace wembrel_ui
