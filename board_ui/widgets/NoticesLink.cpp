/*
 * Draws a text-only button as two offset copies of one label, scaled with the component's height.
 */
#include "board_ui/widgets/NoticesLink.h"

#include "board_ui/look/BoardStrings.h"
#include "board_ui/look/Fonts.h"
#include "board_ui/look/Palette.h"

namespace board
{
NoticesLink::NoticesLink() : juce::Button("notices")
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

void NoticesLink::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    // Engraved into the cork: a dark copy a pixel below, the light letters in place.
    const auto area = getLocalBounds();
    // The design is 9 high in a 22-high component, so a height of 44 gives 18.
    g.setFont(fonts::standard(fonts::Kind::sans, 9.0f * static_cast<float>(getHeight()) / 22.0f, juce::Font::bold));
    g.setColour(juce::Colour(palette::notices::linkShadow));
    g.drawText(strings::noticesLink, area.translated(0, 1), juce::Justification::centred, false);
    // At rest the letters are slightly see-through; hovering or pressing makes them fully opaque.
    g.setColour(juce::Colour(palette::notices::link).withAlpha(highlighted || down ? 1.0f : 0.85f));
    g.drawText(strings::noticesLink, area, juce::Justification::centred, false);
}
} // namespace board
