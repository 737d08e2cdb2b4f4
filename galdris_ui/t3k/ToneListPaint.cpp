/*
 * Draws the parts around and over the panel's tone lists: chips, search box, heading, empty text
 * and scroll fades. The functions keep no state and take their rectangles from what
 * T3KPanel::layout() has placed. All but the fades are called from paint() and so lie under the
 * child components; paintListFades is called after the children and covers the rows.
 */
#include "galdris_ui/t3k/ToneListPaint.h"

#include "board_ui/look/Fonts.h"
#include "galdris_ui/look/EngravedText.h"
#include "galdris_ui/tray/TrayColours.h"

namespace galdris_ui::toneListPaint
{
namespace
{
juce::Font sans(float height, int flags = juce::Font::plain) { return board::fonts::faceSans(height, flags); }
// withAlpha takes either a byte or a float, and a plain int would be ambiguous between them. The
// cast picks the byte form, where 128 is about half.
juce::Colour alphaByte(juce::Colour colour, int alpha) { return colour.withAlpha(static_cast<juce::uint8>(alpha)); }
} // namespace

void paintChips(juce::Graphics& g, const std::vector<ToneLists::Chip>& chips, const std::string& currentKey, Accent accent)
{
    const auto font = sans(8.0f, juce::Font::bold);
    for (const auto& chip : chips)
    {
        const bool selected = chip.key == currentKey;
        const auto& r = chip.bounds;
        const float radius = r.getHeight() / 2.0f;
        g.setColour(selected ? alphaByte(accent.colour(2), 230) : juce::Colour(trayColours::boxFill));
        g.fillRoundedRectangle(r, radius);
        g.setColour(selected ? accent.colour(0) : alphaByte(accent.colour(1), 128));
        // Moved in by half the line width, so the 1 pixel outline stays inside the filled shape.
        g.drawRoundedRectangle(r.reduced(0.5f), radius, 1.0f);
        drawEngravedText(g, chip.label, font,
                         selected ? juce::Colour(trayColours::ivory) : alphaByte(juce::Colour(trayColours::quiet), 217),
                         r.getCentreX(), r.getCentreY() + 3.0f, 1.4f);
    }
}

void paintEmptyState(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> list)
{
    g.setColour(brighten(juce::Colour(trayColours::muted), 0.25f));
    g.setFont(board::fonts::faceSerif(12.5f, juce::Font::italic));
    g.drawFittedText(text, list.getX() + 20, list.getY(), juce::jmax(list.getWidth() - 40, 0), list.getHeight(),
                     juce::Justification::centred, 3);
}

void paintSearchBox(juce::Graphics& g, juce::Rectangle<int> field, bool focused, Accent accent)
{
    const auto box = field.toFloat();
    g.setColour(juce::Colour(trayColours::boxFill));
    g.fillRoundedRectangle(box, 8.0f);
    g.setColour(accent.colour(1).withAlpha(focused ? 0.9f : 0.45f));
    g.drawRoundedRectangle(box.reduced(0.5f), 8.0f, 1.0f);

    const juce::Point<float> centre(box.getX() + 11.0f, box.getCentreY() - 1.0f);
    g.setColour(brighten(juce::Colour(trayColours::muted), 0.4f));
    g.drawEllipse(centre.x - 4.0f, centre.y - 4.0f, 8.0f, 8.0f, 1.2f);
    // The handle starts 3 pixels right of and below the centre, just outside the circle's rim at
    // about 2.8, and ends at 6.
    g.drawLine(centre.x + 3.0f, centre.y + 3.0f, centre.x + 6.0f, centre.y + 6.0f, 1.4f);
}

void paintHeading(juce::Graphics& g, const juce::String& heading, juce::Rectangle<int> list, Accent accent)
{
    // The text sits 5 pixels above the list's top, in the gap of 12 that layout() leaves in the
    // browse view.
    drawEngravedText(g, heading, sans(7.5f, juce::Font::bold), alphaByte(accent.colour(1), 204), (float) list.getX() + 36.0f,
                     (float) list.getY() - 5.0f, 1.6f);
}

// A fade marks a side with more rows. With content 400 and view 100, scrollY 0 gives only the
// bottom fade, 150 both and 300 only the top one.
void paintListFades(juce::Graphics& g, juce::Rectangle<int> list, int scrollY, int viewHeight, int contentHeight)
{
    if (contentHeight <= 0)
        return;
    const auto area = list.toFloat();
    // Leaves scrollBarRoom uncovered at the right edge.
    const float width = juce::jmax(area.getWidth() - scrollBarRoom, 0.0f);
    const juce::Colour fade(fadeColour);
    if (scrollY + viewHeight < contentHeight)
    {
        const float top = area.getBottom() - bottomFade;
        g.setGradientFill(juce::ColourGradient(fade.withAlpha(0.0f), 0.0f, top, fade, 0.0f, area.getBottom(), false));
        g.fillRect(area.getX(), top, width, bottomFade);
    }
    if (scrollY >= 1)
    {
        g.setGradientFill(juce::ColourGradient(fade, 0.0f, area.getY(), fade.withAlpha(0.0f), 0.0f, area.getY() + topFade, false));
        g.fillRect(area.getX(), area.getY(), width, topFade);
    }
}
} // namespace galdris_ui::toneListPaint
