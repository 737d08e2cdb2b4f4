// A row of the library tray's list: a pack header, the SINGLE FILES label or an entry, which
// paints itself and turns clicks into the tray's actions.
#include "galdris_ui/tray/LibraryTray.h"

#include "board_ui/look/Fonts.h"
#include "galdris/library/EntryLabels.h"
#include "galdris_ui/look/EngravedText.h"
#include "galdris_ui/tray/TrayColours.h"
#include "galdris_ui/tray/TrayStrings.h"
#include "platform/text/Utf8Text.h"

namespace galdris_ui
{
namespace
{
// Each row shows one RowItem, and its kind decides both painting and clicks: 0 is a pack header, 1
// the label, 2 an entry. setItem gives the row its content, paint draws it, and the mouse handlers
// or the accessibility press pass the action on to the tray, which holds the expanded packs and
// does the loading. Painting an entry also records starBounds, which the mouse handlers read later
// to tell a star click from a click on the rest of the row.
juce::Font sans(float height, int flags = juce::Font::plain) { return board::fonts::faceSans(height, flags); }

juce::Colour mutedBrightened(float amount) { return brighten(juce::Colour(trayColours::muted), amount); }
} // namespace

// The row works on its owner through this reference, so the tray must outlive it.
LibraryTray::Row::Row(LibraryTray& owner) : tray(owner) {}

// Can be called again to give the same row other content. The title set here is what assistive
// tools read out, since the visible text is merely painted.
void LibraryTray::Row::setItem(int rowIndex, const RowItem& newItem)
{
    row = rowIndex;
    item = newItem;
    if (item.kind == 0)
        setTitle(platform::textFromUtf8(item.label));
    else if (item.kind == 1)
        setTitle(trayStrings::singleFiles);
    else
        setTitle(platform::textFromUtf8(galdris::entryDisplayName(item.entry)));
    repaint();
}

void LibraryTray::Row::mouseEnter(const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void LibraryTray::Row::mouseExit(const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void LibraryTray::Row::activate()
{
    // The tray's rebuild may hand this row another item or delete it: nothing of it is used after.
    auto& owner = tray;
    if (item.kind == 0)
    {
        const auto pack = item.label;
        // A pack is open while its name is in the set, so a click removes or adds the name and the
        // rebuild then shows the new state.
        if (owner.expandedPacks.count(pack) > 0)
            owner.expandedPacks.erase(pack);
        else
            owner.expandedPacks.insert(pack);
        owner.rebuildRows();
    }
    else if (item.kind == 2)
    {
        // Copied first, because a reference into item could change or dangle if the load rebuilds
        // the rows. The false marks a plain load; the double click passes true.
        const auto entry = item.entry;
        owner.loadEntry(entry, false);
    }
}

void LibraryTray::Row::mouseUp(const juce::MouseEvent& event)
{
    // A release after a drag is no click, and the label has no action.
    if (event.mouseWasDraggedSinceMouseDown() || item.kind == 1)
        return;
    if (item.kind == 2)
    {
        // JUCE sends a double click as up (1 click), up (2 clicks), then the double click: only
        // the first up loads, the double click closes.
        if (event.getNumberOfClicks() >= 2)
            return;
        // Tested before the star, so a right click on the star opens the menu and leaves the
        // favourite alone.
        if (event.mods.isRightButtonDown())
        {
            const auto entry = item.entry;
            tray.rowMenu(entry);
            return;
        }
        if (starBounds.contains(event.position))
        {
            const auto entry = item.entry;
            tray.toggleFavorite(entry);
            return;
        }
    }
    // Pack headers come here on each release, whatever the click count, so two quick clicks open
    // and close a pack again.
    activate();
}

void LibraryTray::Row::mouseDoubleClick(const juce::MouseEvent& event)
{
    // The star is excluded here and the second release is dropped in mouseUp, so a double click on
    // the star toggles it once and does not load the entry.
    if (item.kind != 2 || event.mods.isRightButtonDown() || starBounds.contains(event.position))
        return;
    const auto entry = item.entry;
    tray.loadEntry(entry, true);
}

std::unique_ptr<juce::AccessibilityHandler> LibraryTray::Row::createAccessibilityHandler()
{
    // Pressing through assistive tools takes the same path as a plain click: it toggles a pack or
    // loads an entry, and does nothing on the label.
    return std::make_unique<juce::AccessibilityHandler>(
        *this, juce::AccessibilityRole::button,
        juce::AccessibilityActions().addAction(juce::AccessibilityActionType::press, [this] { activate(); }));
}

void LibraryTray::Row::paint(juce::Graphics& g)
{
    if (item.kind == 0)
        paintHeader(g);
    else if (item.kind == 2)
        paintEntry(g);
    else
        drawEngravedText(g, trayStrings::singleFiles, sans(8.0f, juce::Font::bold), mutedBrightened(0.3f), 52.0f,
                         static_cast<float>(getHeight()) - 9.0f, 1.8f);
}

void LibraryTray::Row::paintHeader(juce::Graphics& g)
{
    const auto W = static_cast<float>(getWidth()), H = static_cast<float>(getHeight());
    const float cy = H / 2.0f;
    const auto& accent = tray.accent;

    // 1.
    if (hovered)
    {
        g.setColour(juce::Colour(trayColours::headerHover));
        g.fillRoundedRectangle(2.0f, 3.0f, W - 4.0f, H - 6.0f, 7.0f);
    }

    // 2.
    juce::Path triangle;
    // Open packs point down, with the tip at (12, cy + 3.5); closed ones point right, with the tip
    // at (15.5, cy).
    if (item.expanded)
        triangle.addTriangle(8.0f, cy - 2.5f, 16.0f, cy - 2.5f, 12.0f, cy + 3.5f);
    else
        triangle.addTriangle(9.5f, cy - 4.0f, 9.5f, cy + 4.0f, 15.5f, cy);
    g.setColour(item.playing ? accent.colour(0) : juce::Colour(trayColours::quiet).withAlpha(0.7f));
    g.fillPath(triangle);

    // 3.
    g.setColour(item.playing ? accent.colour(0) : juce::Colour(trayColours::ivory));
    g.setFont(board::fonts::faceSerif(13.5f));
    // Starts at 24 and ends at W - 46, which keeps the name clear of the count, right-aligned to W
    // - 12.
    g.drawFittedText(platform::textFromUtf8(item.label), juce::Rectangle<float>(24.0f, 0.0f, W - 70.0f, H).toNearestInt(),
                     juce::Justification::centredLeft, 1);

    // 4.
    g.setColour(mutedBrightened(0.3f));
    g.setFont(sans(9.0f));
    g.drawText(juce::String(item.count), juce::Rectangle<float>(0.0f, 0.0f, juce::jmax(W - 12.0f, 0.0f), H),
               juce::Justification::centredRight, true);

    // 5.
    g.setColour(juce::Colour(trayColours::headerDivider));
    g.drawLine(10.0f, H - 0.5f, W - 10.0f, H - 0.5f, 1.0f);
}

void LibraryTray::Row::paintEntry(juce::Graphics& g)
{
    const auto W = static_cast<float>(getWidth()), H = static_cast<float>(getHeight());
    const float cy = H / 2.0f;
    const auto& accent = tray.accent;
    const bool playing = item.playing;

    // 1.
    if (playing || hovered)
    {
        // Playing wins over hovering when both hold.
        g.setColour(playing ? accent.colour(2).withAlpha(0.55f) : juce::Colour(trayColours::entryHover));
        g.fillRoundedRectangle(2.0f, 2.0f, W - 4.0f, H - 4.0f, 7.0f);
    }

    // 2.
    const float x0 = item.inPack ? 14.0f : 4.0f;
    // Kept for mouseUp and mouseDoubleClick. The clickable strip is 24 px wide and as high as the
    // row, far larger than the star at its middle, so it is easy to hit.
    starBounds = { x0, 0.0f, 24.0f, H };
    tray.drawStar(g, { x0 + 12.0f, cy }, 5.5f, item.entry.favorite);

    // 3.
    const auto info = platform::textFromUtf8(galdris::entryInfoLine(item.entry)).toUpperCase();
    const auto infoFont = sans(7.5f);
    // Glyph widths plus 1.2 px of tracking in each gap, plus 4 px spare. The 1.2 must match the
    // tracking passed to the drawing call below. jmax covers empty text, which would otherwise
    // count -1 gaps.
    const float infoWidth = infoFont.getStringWidthFloat(info) + 1.2f * static_cast<float>(juce::jmax(info.length() - 1, 0)) + 4.0f;
    drawEngravedText(g, info, infoFont, playing ? accent.colour(0).withAlpha(0.9f) : mutedBrightened(0.2f),
                     W - 10.0f - infoWidth / 2.0f, cy + 3.0f, 1.2f);

    // 4.
    const float nameX = x0 + 28.0f;
    // The name gets what the info text leaves. With W 300, an info width of 54.8 and no pack,
    // nameX is 32 and the name has 300 - 10 - 54.8 - 8 - 32 = 195.2 px.
    const float nameWidth = W - 10.0f - infoWidth - 8.0f - nameX;

    // 5.
    g.setColour(playing ? accent.colour(0) : juce::Colour(trayColours::ivory));
    g.setFont(board::fonts::faceSerif(13.0f, juce::Font::italic));
    // The text may be squeezed to 85 percent of its width before it is cut short.
    g.drawFittedText(platform::textFromUtf8(galdris::entryDisplayName(item.entry)),
                     juce::Rectangle<float>(nameX, 3.0f, nameWidth, 17.0f).toNearestInt(), juce::Justification::centredLeft, 1,
                     0.85f);

    // 6.
    const auto detail = platform::textFromUtf8(galdris::entryDetailLine(item.entry, item.flat));
    if (detail.isNotEmpty())
    {
        g.setColour(playing ? accent.colour(0).withAlpha(0.8f) : mutedBrightened(0.35f));
        g.setFont(sans(9.0f));
        g.drawFittedText(detail, juce::Rectangle<float>(nameX, 19.0f, nameWidth, 12.0f).toNearestInt(),
                         juce::Justification::centredLeft, 1, 0.9f);
    }
}
} // namespace galdris_ui
