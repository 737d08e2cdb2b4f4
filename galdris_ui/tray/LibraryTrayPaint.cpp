// The library tray's own painting: body, source toggle, entry count, search box, chips, the
// empty-list sentence and the status line; and the favourite star its rows draw.
#include "galdris_ui/tray/LibraryTray.h"

#include "board_ui/look/Fonts.h"
#include "galdris_ui/look/EngravedText.h"
#include "galdris_ui/tray/TrayColours.h"
#include "galdris_ui/tray/TrayStrings.h"

#include <cmath>

namespace galdris_ui
{
namespace
{
// Draws back to front in one pass: body and outline, then the header, then the parts below it.
// While showingTone3000 is set, painting ends after the header, so the search box, chips,
// empty-list sentence and status are skipped. Nothing is laid out here: sourceToggle, chipLayout,
// statusBounds and the bounds of search and list must already be set when a paint comes. The star
// takes no part in this order; a row calls it with its own centre and size.
juce::Font sans(float height, int flags = juce::Font::plain) { return board::fonts::faceSans(height, flags); }

// The cast picks the byte overload of withAlpha, so 140 means 140/255, about 0.55. The calls with
// 0.9f or 0.5f elsewhere use the float overload, where the range is 0 to 1.
juce::Colour alphaByte(juce::Colour colour, int alpha) { return colour.withAlpha(static_cast<juce::uint8>(alpha)); }
} // namespace

void LibraryTray::paint(juce::Graphics& g)
{
    const auto W = static_cast<float>(getWidth()), H = static_cast<float>(getHeight());

    // 1.
    g.setColour(juce::Colour(trayColours::body));
    g.fillRoundedRectangle(0.0f, 0.0f, W, H, 16.0f);
    g.setColour(alphaByte(accent.colour(1), 140));
    // A 1 px stroke is centred on its path, so the half-pixel inset keeps the whole line inside
    // the component and on whole pixels.
    g.drawRoundedRectangle(0.5f, 0.5f, W - 1.0f, H - 1.0f, 16.0f, 1.0f);

    paintHeader(g);

    // 7.
    if (showingTone3000)
        return;

    paintSearchBox(g);
    paintChips(g);

    // 10.
    if (items.empty())
    {
        const auto area = list.getBounds();
        // Brightening by 0.25 lifts the muted red channel from 106 to about 136: 255 - 149 / 1.25.
        g.setColour(brighten(juce::Colour(trayColours::muted), 0.25f));
        g.setFont(board::fonts::faceSerif(12.5f, juce::Font::italic));
        // Leaves 20 px free at each side; jmax stops a list narrower than 40 px from giving a
        // negative width.
        g.drawFittedText(emptyListText(), area.getX() + 20, area.getY(), juce::jmax(area.getWidth() - 40, 0), area.getHeight(),
                         juce::Justification::centred, 3);
    }

    // 11.
    if (status.isNotEmpty())
    {
        g.setColour(juce::Colour(trayColours::statusInk));
        g.setFont(sans(8.5f));
        g.drawFittedText(status, statusBounds, juce::Justification::centred, 2);
    }
}

void LibraryTray::paintHeader(juce::Graphics& g)
{
    const auto t = sourceToggle;
    // A toggle without width has no place yet, so its labels, logo and mark are skipped with it;
    // the entry count below does not depend on it.
    if (t.getWidth() > 0.0f)
    {
        // 2.
        g.setColour(juce::Colour(trayColours::toggleBody));
        g.fillRoundedRectangle(t, 5.0f);
        g.setColour(alphaByte(accent.colour(1), 204));
        g.drawRoundedRectangle(t.getX() + 0.5f, t.getY() + 0.5f, t.getWidth() - 1.0f, t.getHeight() - 1.0f, 5.0f, 1.0f);

        const auto left = t.withWidth(t.getWidth() / 2.0f);
        // The left half moved along by half the width. A toggle at x 10 and 200 wide gives 10 to
        // 110 and 110 to 210.
        const auto right = left.withX(t.getX() + t.getWidth() / 2.0f);
        g.setColour(alphaByte(accent.colour(2), 230));
        // The inset of 2.5 px leaves the toggle's body visible as a frame around the chosen half.
        g.fillRoundedRectangle((showingTone3000 ? right : left).reduced(2.5f), 4.0f);
        g.setColour(juce::Colour(trayColours::toggleSeparator));
        g.drawLine(t.getCentreX(), t.getY() + 5.0f, t.getCentreX(), t.getBottom() - 5.0f, 1.0f);

        // 3.
        const float baseline = t.getY() + t.getHeight() / 2.0f + 3.0f;
        drawEngravedText(g, captures ? trayStrings::myCaptures : trayStrings::myCabinets, sans(8.5f),
                         showingTone3000 ? alphaByte(juce::Colour(trayColours::quiet), 191) : accent.colour(0),
                         left.getCentreX(), baseline, 1.6f);

        // 4.
        if (logo != nullptr)
            logo->drawWithin(g,
                             { right.getX() + 12.0f, t.getY() + 5.0f, juce::jmax(right.getWidth() - 24.0f, 0.0f),
                               juce::jmax(t.getHeight() - 10.0f, 0.0f) },
                             juce::RectanglePlacement::centred, 1.0f);

        // 5.
        if (slot == 2 || slot == 3)
            drawEngravedText(g, trayStrings::secondMark, sans(8.0f, juce::Font::bold), accent.colour(0),
                             (t.getX() + 12.0f) / 2.0f + 2.0f, baseline, 1.4f);
    }

    // 6.
    if (! showingTone3000 && ! entries.empty())
    {
        g.setColour(juce::Colour(trayColours::muted));
        g.setFont(sans(8.5f));
        // The box ends 14 px from the right edge (60 - 46). The number comes from entries, while
        // the empty-list sentence goes by items, so a count can stand above an empty list.
        g.drawText(juce::String(static_cast<int>(entries.size())), getWidth() - 60, 11, 46, 14,
                   juce::Justification::centredRight, false);
    }
}

void LibraryTray::paintSearchBox(juce::Graphics& g)
{
    // 8.
    const auto box = search.getBounds().toFloat();
    if (box.isEmpty())
        return;
    g.setColour(juce::Colour(trayColours::boxFill));
    g.fillRoundedRectangle(box, 8.0f);
    // Passing true also counts focus held by a child of the search box.
    const bool focused = search.hasKeyboardFocus(true);
    g.setColour(accent.colour(1).withAlpha(focused ? 0.9f : 0.45f));
    g.drawRoundedRectangle(box.getX() + 0.5f, box.getY() + 0.5f, box.getWidth() - 1.0f, box.getHeight() - 1.0f, 8.0f, 1.0f);

    // Centre of the magnifying glass. Its ring has radius 4, so on the diagonal the rim lies about
    // 2.8 px out; the handle starts at 3 and joins it there.
    const juce::Point<float> c(box.getX() + 11.0f, box.getY() + box.getHeight() / 2.0f - 1.0f);
    g.setColour(brighten(juce::Colour(trayColours::muted), 0.4f));
    g.drawEllipse(c.x - 4.0f, c.y - 4.0f, 8.0f, 8.0f, 1.2f);
    g.drawLine(c.x + 3.0f, c.y + 3.0f, c.x + 6.0f, c.y + 6.0f, 1.4f);
}

void LibraryTray::paintChips(juce::Graphics& g)
{
    // 9.
    const auto font = sans(8.0f, juce::Font::bold);
    for (const auto& chip : chipLayout)
    {
        // Compared by key and not by label, so a chip's wording can change without losing the
        // selection.
        const bool selected = chip.key == chipKey;
        const auto& r = chip.bounds;
        const float radius = r.getHeight() / 2.0f;
        g.setColour(selected ? alphaByte(accent.colour(2), 230) : juce::Colour(trayColours::boxFill));
        g.fillRoundedRectangle(r, radius);
        g.setColour(selected ? accent.colour(0) : accent.colour(1).withAlpha(0.5f));
        g.drawRoundedRectangle(r.getX() + 0.5f, r.getY() + 0.5f, r.getWidth() - 1.0f, r.getHeight() - 1.0f, radius, 1.0f);
        drawEngravedText(g, chip.label, font,
                         selected ? juce::Colour(trayColours::ivory) : alphaByte(juce::Colour(trayColours::quiet), 217),
                         r.getCentreX(), r.getY() + r.getHeight() / 2.0f + 3.0f, 1.4f);
    }
}

// Builds a five-pointed star from ten corners that alternate between the full radius and 0.45 of
// it.
void LibraryTray::drawStar(juce::Graphics& g, juce::Point<float> centre, float size, bool filled) const
{
    juce::Path star;
    for (int i = 0; i < 10; ++i)
    {
        const float radius = (i % 2 == 0) ? size : 0.45f * size;
        // Steps of 36 degrees, clockwise from the top because y grows downwards. With size 5.5,
        // corner 0 is 5.5 px above the centre, and corner 5, an inner one, is 2.475 px straight
        // below it.
        const float angle = juce::MathConstants<float>::pi * static_cast<float>(i) / 5.0f;
        const juce::Point<float> point(centre.x + radius * std::sin(angle), centre.y - radius * std::cos(angle));
        if (i == 0)
            star.startNewSubPath(point);
        else
            star.lineTo(point);
    }
    // Closing joins corner 9 to corner 0; without it the outlined star would lack that edge.
    star.closeSubPath();
    if (filled)
    {
        g.setColour(accent.colour(0));
        g.fillPath(star);
    }
    else
    {
        g.setColour(brighten(juce::Colour(trayColours::muted), 0.2f));
        g.strokePath(star, juce::PathStrokeType(1.0f));
    }
}
} // namespace galdris_ui
