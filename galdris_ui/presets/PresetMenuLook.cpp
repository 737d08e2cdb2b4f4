/*
 * Paints the preset bar and supplies its popup menu's font and colours. The constructor fills one
 * colour table that the drawing methods read by position. The box is split from left to right into
 * number chip, name label and optional badge, and badgeWidth is the shared measure that keeps
 * label and badge apart. Buttons are told apart by their text: the two arrows get a pill and a
 * triangle, any other button only the shared caption.
 */
#include "galdris_ui/presets/PresetMenuLook.h"

#include "board_ui/look/Fonts.h"
#include "board_ui/look/Glyphs.h"
#include "galdris_ui/face/FaceStrings.h"

#include <cmath>

namespace galdris_ui
{
namespace
{
juce::Font badgeFont()
{
    auto font = board::fonts::faceSans(8.0f);
    font.setExtraKerningFactor(0.2f);
    return font;
}

bool isArrow(const juce::Button& button)
{
    const auto text = button.getButtonText();
    return text == strings::previousPreset || text == strings::nextPreset;
}
} // namespace

PresetMenuLook::PresetMenuLook(const Accent& accent)
{
    const auto white = juce::Colours::white;
    const auto black = juce::Colours::black;
    // Order matters, because the painters index this table: 5 and 6 are the chip's outline and
    // fill, 7 its number, 8 the box text, 9 and 10 the arrow pill's fill and outline, 11 the
    // triangle, 12 the badge and caption.
    colours = { juce::Colour(0xFF09070E), juce::Colour(0xFF0E0B15), white.withAlpha(0.1f), black.withAlpha(0.75f),
                black.withAlpha(0.55f), juce::Colour(0xFF3A3346), black.withAlpha(0.35f),
                accent.colour(0).interpolatedWith(white, 0.5f), juce::Colour(0xFFECE4D3), juce::Colour(0xFF2A2338),
                white.withAlpha(0.1f), juce::Colour(0xFFD9D4CC), accent.colour(0) };
    // No popup painting is overridden here apart from the font, so the menu's colours go in by
    // JUCE colour id.
    setColour(juce::PopupMenu::backgroundColourId, juce::Colour(0xFF12100E));
    setColour(juce::PopupMenu::textColourId, juce::Colour(0xFFECE4D3));
    setColour(juce::PopupMenu::headerTextColourId, accent.colour(0));
    setColour(juce::PopupMenu::highlightedBackgroundColourId, accent.colour(1).withAlpha(0.45f));
    setColour(juce::PopupMenu::highlightedTextColourId, white);
}

int PresetMenuLook::badgeWidth(juce::ComboBox& box) const
{
    if (! badgeText)
        return 0;
    const auto text = badgeText(box);
    if (text.isEmpty())
        return 0;
    // Rounding up and adding 2 keeps the text from being cut: 20.3 becomes 23.
    return static_cast<int>(std::ceil(badgeFont().getStringWidthFloat(text))) + 2;
}

void PresetMenuLook::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const juce::Rectangle<float> chip(8.0f, 5.0f, 26.0f, static_cast<float>(height) - 10.0f);
    g.setColour(colours[6]);
    g.fillRoundedRectangle(chip, 3.0f);
    g.setColour(colours[5]);
    g.drawRoundedRectangle(chip, 3.0f, 1.0f);

    g.setColour(colours[7]);
    g.setFont(board::fonts::faceSans(12.0f));
    g.drawText(numberText ? numberText(box) : juce::String("--"), chip, juce::Justification::centred, false);

    // A width above 0 means badgeText is set and gave text, so the call below needs no check of
    // its own.
    if (const int b = badgeWidth(box); b > 0)
    {
        g.setColour(colours[12]);
        g.setFont(badgeFont());
        g.drawText(badgeText(box), juce::Rectangle<int>(width - b - 4, 0, b, height), juce::Justification::centredRight,
                   false);
    }
}

juce::Font PresetMenuLook::getComboBoxFont(juce::ComboBox&) { return board::fonts::faceSans(14.0f); }

void PresetMenuLook::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    const int b = badgeWidth(box);
    // In a box 300 wide with a badge of 23, the label runs from 40 to 269 and the badge from 273
    // to 296. The badge is measured again at each paint but the label is placed only here, so a
    // new badge text needs a new layout.
    const int r = b > 0 ? b + 6 : 0;
    label.setBounds(40, 1, box.getWidth() - r - 42, box.getHeight() - 2);
    label.setFont(getComboBoxFont(box));
    label.setColour(juce::Label::textColourId, colours[8]);
    label.setJustificationType(juce::Justification::centredLeft);
}

void PresetMenuLook::drawComboBoxTextWhenNothingSelected(juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    const auto font = label.getFont();
    g.setColour(colours[8].withMultipliedAlpha(0.75f));
    g.setFont(font);
    // The label's place in the box: this paints on the box, not on the label.
    const auto area = label.getBorderSize().subtractedFrom(label.getBounds());
    g.drawFittedText(box.getTextWhenNothingSelected(), area, label.getJustificationType(),
                     juce::jmax(1, static_cast<int>(static_cast<float>(area.getHeight()) / font.getHeight())),
                     label.getMinimumHorizontalScale());
}

void PresetMenuLook::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted,
                                          bool down)
{
    if (! isArrow(button))
        return;
    const juce::Rectangle<float> pill(1.0f, 4.0f, juce::jmax(static_cast<float>(button.getWidth()) - 2.0f, 0.0f),
                                      juce::jmax(static_cast<float>(button.getHeight()) - 8.0f, 0.0f));
    const float radius = pill.getHeight() / 2.0f;
    g.setColour(down ? colours[9].brighter(0.25f) : highlighted ? colours[9].brighter(0.12f) : colours[9]);
    g.fillRoundedRectangle(pill, radius);
    g.setColour(colours[10]);
    g.drawRoundedRectangle(pill, radius, 1.0f);
}

juce::Rectangle<float> PresetMenuLook::captionArea(const juce::Button& button) const
{
    juce::Rectangle<float> area(0.0f, 0.0f, static_cast<float>(button.getWidth()), static_cast<float>(button.getHeight()));
    // barBounds and the button's x must share the parent's coordinates. With the bar ending at 400
    // and a button 60 wide at x 350, the caption gets 42; a cut never goes below 20.
    if (! barBounds.isEmpty() && button.getParentComponent() != nullptr)
    {
        // The caption ends 8 units inside the bar even where the button reaches past it.
        const float limit = barBounds.getRight() - 8.0f - static_cast<float>(button.getX());
        if (limit < area.getWidth())
            area.setWidth(juce::jmax(limit, 20.0f));
    }
    return area;
}

void PresetMenuLook::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    if (isArrow(button))
    {
        const float w = juce::jmax(static_cast<float>(button.getWidth()) - 2.0f, 0.0f);
        const float h = juce::jmax(static_cast<float>(button.getHeight()) - 8.0f, 0.0f);
        const bool previous = button.getButtonText() == strings::previousPreset;
        // The centre matches the pill's, nudged half a unit toward the tip. A previous button 24
        // by 28 has x 11.5, its tip at 9 and its base at 14.
        const float x = w / 2.0f + 1.0f + (previous ? -0.5f : 0.5f);
        const float y = h / 2.0f + 4.0f;
        const float tip = previous ? -2.5f : 2.5f;
        juce::Path triangle;
        triangle.addTriangle(x + tip, y, x - tip, y - 3.5f, x - tip, y + 3.5f);
        g.setColour(colours[11]);
        g.fillPath(triangle);
        return;
    }
    g.setColour(colours[12]);
    g.setFont(board::fonts::faceSans(9.5f, juce::Font::bold));
    g.drawText(board::glyphs::presetsBarLabel(), captionArea(button), juce::Justification::centredRight, false);
}

juce::Font PresetMenuLook::getPopupMenuFont() { return board::fonts::faceSans(17.0f * popupScale); }

juce::String presetNumberText(int selectedId)
{
    // Id 107 gives "07" and 223 gives "123"; 0, a combo box's id for no selection, gives "--".
    if (selectedId < 101 || selectedId > 8999)
        return "--";
    return juce::String(selectedId - 100).paddedLeft('0', 2);
}
} // namespace galdris_ui
