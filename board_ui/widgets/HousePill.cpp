/*
 * Paints a pill-shaped button whose gradient, outline and label are all sized from the current
 * bounds. Hovering changes only the outline's colour and a press moves only the fill; the label
 * stays put.
 */
#include "board_ui/widgets/HousePill.h"

#include "board_ui/look/BoardStrings.h"
#include "board_ui/look/Fonts.h"
#include "board_ui/look/Glyphs.h"
#include "board_ui/look/Palette.h"

namespace palette = board::palette::pill;

HousePill::HousePill() : juce::Button("house") {}

void HousePill::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    // One pixel less plus the half-pixel offset keeps the one-pixel stroke inside: 100 wide gives
    // an outline from 0.5 to 99.5. The floor of 0 covers an empty component.
    const float w = static_cast<float>(std::max(getWidth() - 1, 0));
    const float h = static_cast<float>(std::max(getHeight() - 1, 0));
    const juce::Rectangle<float> outline(0.5f, 0.5f, w, h);

    // Pressed, the brass sinks by a pixel inside the outline that stays.
    juce::ColourGradient brass(juce::Colour(palette::light), 0.35f * w + 0.5f, 0.5f, juce::Colour(palette::dark), 0.5f * w + 0.5f,
                               h + 0.5f, true);
    brass.addColour(0.6, juce::Colour(palette::middle));
    g.setGradientFill(brass);
    g.fillRoundedRectangle(outline.translated(0.0f, down ? 1.0f : 0.0f), h / 2.0f);

    g.setColour(juce::Colour(highlighted ? palette::outlineOver : palette::outline));
    g.drawRoundedRectangle(outline, h / 2.0f, 1.0f);

    const auto label = board::glyphs::resetArrow() + board::strings::houseChain;
    // The 9-point floor takes over once h drops below about 21.4.
    const auto font = board::fonts::standard(board::fonts::Kind::sans, std::max(0.42f * h, 9.0f), juce::Font::bold);
    g.setColour(juce::Colour(palette::label));
    g.setFont(board::fonts::forText(label, font, board::fonts::Kind::sans));
    g.drawText(label, juce::Rectangle<float>(0.0f, 0.0f, w, h).toNearestInt(), juce::Justification::centred, false);
}
