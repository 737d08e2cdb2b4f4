/*
 * Draws a pill-shaped button whose caption is fitted anew at each paint, so a new label or size
 * needs no cached layout. The pill is lit while the button is both active and enabled; otherwise
 * it takes the quiet colours.
 */
#include "galdris_ui/tray/TrayButton.h"

#include "board_ui/look/Fonts.h"
#include "galdris_ui/face/FaceColours.h"
#include "galdris_ui/look/EngravedText.h"

namespace galdris_ui
{
namespace
{
juce::Font captionFont(float height) { return board::fonts::faceSans(height, juce::Font::bold); }
} // namespace

TrayButton::TrayButton(const juce::String& labelText) : juce::Button(labelText), label(labelText)
{
    setButtonText(labelText);
}

void TrayButton::setLabel(const juce::String& newLabel)
{
    label = newLabel;
    // Keeps the Button's own text equal to label, which is what gets painted.
    setButtonText(newLabel);
    repaint();
}

TrayButton::CaptionFit TrayButton::fitCaption() const
{
    const float h = static_cast<float>(getHeight() - 1);
    // Half the pill's height is held back for the round ends. A button of 61 by 21 has h 20 and
    // room 60 - 10 = 50.
    const float room = static_cast<float>(getWidth() - 1) - h / 2.0f;
    // Float steps on purpose: 1.8 - 6 x 0.2 lands at 0.5999998, not above 0.6, so the loop
    // stops at 0.6 where a double would take one more step to 0.4.
    CaptionFit fit { 1.8f, 9.0f };
    while (trackedTextWidth(label, captionFont(fit.height), fit.tracking) > room && fit.tracking > 0.6f)
        fit.tracking -= 0.2f;
    // Reached with the tracking already at its smallest if the caption is still too wide. Steps of
    // 0.25 are exact in float, so the height ends at 7.0 at the lowest, even if the caption still
    // does not fit.
    while (trackedTextWidth(label, captionFont(fit.height), fit.tracking) > room && fit.height > 7.0f)
        fit.height -= 0.25f;
    return fit;
}

void TrayButton::paintButton(juce::Graphics& g, bool highlighted, bool pressed)
{
    const float w = static_cast<float>(getWidth() - 1), h = static_cast<float>(getHeight() - 1);
    const juce::Rectangle<float> box(0.5f, 0.5f, w, h);
    const bool enabled = isEnabled();
    const bool lit = active && enabled;

    g.setColour(lit ? accent.colour(2).withAlpha(pressed ? 0.95f : 0.8f) : juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x33)));
    g.fillRoundedRectangle(box, h / 2.0f);
    g.setColour(lit ? accent.colour(0).withAlpha(highlighted ? 1.0f : 0.85f)
                    : juce::Colour(colours::quietInk).withAlpha(static_cast<juce::uint8>(115)));
    g.drawRoundedRectangle(box, h / 2.0f, 1.0f);

    const auto caption = lit ? juce::Colour(colours::ivoryInk) : juce::Colour(colours::quietInk).withAlpha(enabled ? 1.0f : 0.75f);
    const auto fit = fitCaption();
    drawEngravedText(g, label, captionFont(fit.height), caption, w / 2.0f + 0.5f, h / 2.0f + 0.5f + 3.0f, fit.tracking);
}
} // namespace galdris_ui
