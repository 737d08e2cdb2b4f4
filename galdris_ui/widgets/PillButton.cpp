/*
 * Draws a rounded pill button from its toggle-independent state: the fill brightens on hover and
 * more on press, with the press taking precedence, then come the outline from the second palette
 * entry and the engraved caption.
 */
#include "galdris_ui/widgets/PillButton.h"

#include "board_ui/look/Fonts.h"
#include "galdris_ui/face/FaceColours.h"
#include "galdris_ui/look/EngravedText.h"

namespace galdris_ui
{
PillButton::PillButton(const juce::String& labelText) : juce::Button(labelText), palette(colours::pillPalette), label(labelText)
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

void PillButton::paintButton(juce::Graphics& g, bool highlighted, bool pressed)
{
    const float w = static_cast<float>(getWidth() - 1), h = static_cast<float>(getHeight() - 1);
    // The half-pixel inset keeps the one-pixel outline inside the component: at width 60 the box
    // runs from 0.5 to 59.5.
    const juce::Rectangle<float> box(0.5f, 0.5f, w, h);
    const auto fill = juce::Colour(colours::pillFill);
    g.setColour(pressed ? fill.brighter(0.12f) : highlighted ? fill.brighter(0.06f) : fill);
    g.fillRoundedRectangle(box, h / 2.0f);
    g.setColour(juce::Colour(palette[1]).withAlpha(static_cast<juce::uint8>(178)));
    g.drawRoundedRectangle(box, h / 2.0f, 1.0f);
    drawEngravedText(g, label, board::fonts::faceSans(8.5f, juce::Font::bold), juce::Colour(colours::pillCaption),
                     w / 2.0f + 0.5f, h / 2.0f + 0.5f + 3.0f, 1.8f);
}
} // namespace galdris_ui
