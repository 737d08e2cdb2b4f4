#pragma once

#include <juce_graphics/juce_graphics.h>

// The images the small pedals share (knob base, footswitch base, four nails) and the painters
// that place them. Loaded once per process by the first tile; message thread only.
namespace wembrel_ui
{
// Knob and footswitch data are both needed; a second call with both images loaded changes
// nothing. Nails without data stay null (drawNails then uses nail 0).
void setAssets(const void* knobData, size_t knobSize, const void* footData, size_t footSize,
               const void* const nailData[4], const size_t nailSizes[4]);

// True when the knob and the footswitch images are both loaded: the widgets then draw only
// what lies on top of the base images.
bool assetsPresent();
juce::Image knobImage();
juce::Image footImage();

// The image stretched into the box of that size centred on the point; a null image draws nothing.
void drawImageCentred(juce::Graphics& g, const juce::Image& image, juce::Point<float> centre, float width, float height);
void drawKnobBase(juce::Graphics& g, juce::Point<float> centre);
void drawFootBase(juce::Graphics& g, juce::Point<float> centre);
// The nameplate in a 260 x 166 box centred at (180, 358) of the tile's design space.
void drawPlate(juce::Graphics& g, const juce::Image& plate);
void drawNails(juce::Graphics& g, float width, float height);

// WEMBREL_SNAPSHOT_BASE is set (read once per process): the image looks leave out the knob
// pointer and the footswitch glow, so pictures of the bases alone can be taken.
bool snapshotBase();
} // namespace wembrel_ui
