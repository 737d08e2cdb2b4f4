/*
 * Shows one parameter as three equal segments. A click writes the parameter through the attachment
 * and leaves choice alone; the attachment then calls showValue, which updates choice and repaints.
 * Changes from the host or a preset take the same way back, so the chip and the parameter stay
 * together.
 */
#include "galdris_ui/widgets/GateChip.h"

#include "board_ui/look/Fonts.h"
#include "galdris_ui/face/FaceColours.h"
#include "galdris_ui/face/FaceStrings.h"
#include "galdris_ui/look/EngravedText.h"

#include <cmath>

namespace galdris_ui
{
GateChip::GateChip(juce::RangedAudioParameter& gate) : attachment(gate, [this](float value) { showValue(value); })
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    // Fetches the current value once, as the attachment otherwise reports changes alone. By now
    // choice, declared after the attachment, has its initial value and can be overwritten.
    attachment.sendInitialUpdate();
}

void GateChip::showValue(float value)
{
    // Rounds to the nearest position and clamps it, so 1.6 shows as 2 and the index into
    // gateChoices stays in range.
    const int shown = juce::jlimit(0, 2, static_cast<int>(std::round(value)));
    if (shown != choice)
    {
        choice = shown;
        repaint();
    }
}

void GateChip::mouseDown(const juce::MouseEvent& event)
{
    if (! active)
        return;
    const float third = static_cast<float>(getWidth()) / 3.0f;
    // At width 90 a third is 30, so x 65 gives segment 2. The clamp catches x 90, which would give
    // 3, and a chip without width falls back to 0 and avoids the division.
    const int segment = third > 0.0f ? juce::jlimit(0, 2, static_cast<int>(std::floor(event.position.x / third))) : 0;
    // The attachment sends nothing when the parameter already holds the segment.
    attachment.setValueAsCompleteGesture(static_cast<float>(segment));
}

void GateChip::paint(juce::Graphics& g)
{
    const float w = static_cast<float>(juce::jmax(0, getWidth() - 1));
    const float h = static_cast<float>(juce::jmax(0, getHeight() - 1));
    const float q = w / 3.0f;
    const bool dim = ! active;
    const auto outlineColour = dim ? juce::Colour(colours::dimInk) : accent.colour(1);

    g.setColour(juce::Colour(colours::chipBase).withAlpha(dim ? static_cast<juce::uint8>(0x8C) : static_cast<juce::uint8>(0xFF)));
    g.fillRoundedRectangle(0.5f, 0.5f, w, h, 5.0f);
    g.setColour(outlineColour.withAlpha(static_cast<juce::uint8>(0xA6)));
    g.drawRoundedRectangle(0.5f, 0.5f, w, h, 5.0f, 1.0f);

    const auto font = board::fonts::faceSans(8.0f);
    for (int i = 0; i < 3; ++i)
    {
        const float x = static_cast<float>(i) * q + 0.5f;
        // An inactive chip highlights no segment, though choice still follows the parameter.
        const bool chosen = i == choice && ! dim;
        if (chosen)
        {
            g.setColour(accent.colour(1).withAlpha(static_cast<juce::uint8>(0x38)));
            g.fillRoundedRectangle(x + 2.0f, 2.5f, juce::jmax(0.0f, q - 4.0f), juce::jmax(0.0f, h - 4.0f), 3.5f);
        }
        // Dividers stand at the left edge of segments 1 and 2; segment 0 has the outline there.
        if (i > 0)
        {
            g.setColour(outlineColour.withAlpha(static_cast<juce::uint8>(0x59)));
            g.drawLine(x, 5.5f, x, h + 0.5f - 5.0f, 0.8f);
        }
        const auto ink = dim ? juce::Colour(colours::dimInk)
                             : chosen ? accent.colour(0) : juce::Colour(colours::quietInk).withAlpha(static_cast<juce::uint8>(0xD9));
        drawEngravedText(g, strings::gateChoices[static_cast<size_t>(i)], font, ink, x + q / 2.0f, h / 2.0f + 3.5f, 1.6f);
    }
}
} // namespace galdris_ui
