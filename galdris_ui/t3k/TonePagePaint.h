#pragma once

#include "galdris_ui/look/Accent.h"
#include "galdris_ui/t3k/TonePageLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace galdris_ui
{
class TonePage;

// The painting of the TONE3000 panel's tone page, called from the panel's paint.
namespace tonePagePaint
{
// The panel's circular user picture: graphics, name, picture address, area.
using AvatarPainter = std::function<void(juce::Graphics&, const juce::String&, const juce::String&, juce::Rectangle<float>)>;

// The tone's picture in its zone, rounded by 8: a wide picture fills the zone (cropped); a
// narrower one lies whole in the middle over a faint copy of itself, its sides shaded.
void picture(juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> zone);

// BACK, the logo, the picture, the info block, the headings and the empty list's sentence.
void page(juce::Graphics& g, const TonePage& tonePage, const TonePageLayout& layout, bool backToBrowse, bool narrow,
          Accent accent, const juce::Drawable* narrowLogo, const AvatarPainter& avatar);
} // namespace tonePagePaint
} // namespace galdris_ui
