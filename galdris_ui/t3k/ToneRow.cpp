/*
 * Shows one tone as a clickable row and requests its picture when it is first painted. A row can
 * be given another tone later, so picture and requested belong to a tone id: setTone clears them
 * when the id changes, and the image reply checks the id before it stores anything. paint derives
 * its positions from the row's width and height, and avatarBounds repeats part of that arithmetic,
 * so the two must change together. A click and the accessibility press both end in open, which
 * hands the tone's id to onOpen.
 */
#include "galdris_ui/t3k/ToneRow.h"

#include "board_ui/look/Fonts.h"
#include "galdris/t3k/CatalogueFormats.h"
#include "galdris_ui/look/EngravedText.h"
#include "galdris_ui/t3k/ToneListStrings.h"
#include "galdris_ui/tray/TrayColours.h"
#include "t3k/records/VarReader.h"

namespace galdris_ui
{
namespace
{
namespace strings = toneListStrings;

constexpr juce::uint32 thumbnailFill = 0x14FFFFFF;
constexpr juce::uint32 badgeFill = 0xE0000000;
constexpr juce::uint32 separatorInk = 0x14FFFFFF;

juce::Font sans(float height, int flags = juce::Font::plain) { return board::fonts::faceSans(height, flags); }
juce::Colour alphaByte(juce::Colour colour, int alpha) { return colour.withAlpha(static_cast<juce::uint8>(alpha)); }

// A tracked label from its left edge, cut to the longest prefix whose tracked width fits.
void drawTrackedFromLeft(juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
                         float left, float baseline, float tracking, float limit)
{
    auto shown = text;
    float width = trackedTextWidth(shown, font, tracking);
    // Measures again after each dropped character. With a limit of zero or less the text runs
    // empty and nothing is drawn, so callers need no check of their own.
    while (shown.isNotEmpty() && width > limit)
    {
        shown = shown.dropLastCharacters(1);
        width = trackedTextWidth(shown, font, tracking);
    }
    if (shown.isNotEmpty())
        drawEngravedText(g, shown, font, colour, left + width / 2.0f, baseline, tracking);
}

juce::String creatorName(const ::t3k::ui::Tone& tone)
{
    if (! tone.user.has_value())
        return {};
    return tone.user->displayName.isNotEmpty() ? tone.user->displayName : tone.user->username;
}
} // namespace

ToneRow::ToneRow(galdris::t3k::Session& s, Accent a, const juce::Drawable* logo)
    : session(s), accent(a), badgeLogo(logo)
{
    // paint reads the hover state, so the row has to repaint when the mouse enters or leaves.
    setRepaintsOnMouseActivity(true);
}

void ToneRow::setTone(const ::t3k::ui::Tone& newTone)
{
    // New data for the same id keeps the picture and does not request it again. Another id drops
    // both, or the row would show the former tone's picture.
    if (newTone.id != tone.id)
    {
        picture = {};
        requested = false;
    }
    tone = newTone;
}

int ToneRow::captureCount(const ::t3k::ui::Tone& tone)
{
    // -1 stands for a count that is absent or null in the raw record, which keeps it apart from a
    // real 0.
    int irs = -1;
    if (const auto* object = tone.raw.getDynamicObject(); object != nullptr && object->hasProperty("irs_count"))
        if (! tone.raw.getProperty("irs_count", {}).isVoid())
            irs = ::t3k::ui::var_reader::integer(tone.raw, "irs_count");
    return galdris::t3k::pickByFormat(tone.format.toStdString(), tone.a2ModelsCount, tone.modelsCount, irs);
}

juce::String ToneRow::countCaption(int count)
{
    // Only exactly 1 takes the singular; 0 is plural.
    return juce::String(count) == "1" ? strings::captureSingular : strings::capturePlural;
}

juce::String ToneRow::detailLine(const ::t3k::ui::Tone& tone)
{
    return galdris::t3k::gearLabel(tone.gear) + strings::detailSeparator + tone.format.toUpperCase();
}

juce::Rectangle<float> ToneRow::thumbnailBounds() const
{
    // A square with 7 free above and below: a row 60 high gives 46. Rows lower than 14 give an
    // empty square, not a negative one.
    const float s = (float) (getHeight() - 14);
    return { 6.0f, 7.0f, std::max(s, 0.0f), std::max(s, 0.0f) };
}

juce::Rectangle<float> ToneRow::avatarBounds() const
{
    // Must equal textX in paint, which is s + 15. In a row 60 high the avatar sits at x 61 and y
    // 40, so its centre at 46 matches that of the name's line.
    const float textX = (float) (getHeight() - 14 + 15);
    return { textX, (float) (getHeight() - 20), 12.0f, 12.0f };
}

void ToneRow::askPicture()
{
    // Set before the request, so that further paints do not ask again. It stays set whatever the
    // reply brings, so a picture that fails is not retried for this tone.
    requested = true;
    const int toneId = tone.id;
    // The reply may come after the row was deleted or given another tone. The SafePointer covers
    // the first case and the captured id the second; a late picture is then dropped.
    // images.front() needs a non-empty list, which paint checks.
    session.image(tone.images.front(), pictureSize, [safe = juce::Component::SafePointer<ToneRow>(this), toneId](juce::Image image) {
        auto* row = safe.getComponent();
        if (row == nullptr || row->tone.id != toneId)
            return;
        row->picture = image;
        row->repaint();
    });
}

void ToneRow::paint(juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const float s = h - 14.0f;

    // 1.
    if (isMouseOver(true))
    {
        // The fill lies 2 inside the row's edges and goes first, so the rest is painted over it.
        g.setColour(juce::Colour(trayColours::entryHover));
        g.fillRoundedRectangle(2.0f, 2.0f, w - 4.0f, h - 4.0f, 7.0f);
    }

    // 2.
    if (! requested && ! tone.images.empty())
        askPicture();

    // 3.
    const auto thumb = thumbnailBounds();
    {
        juce::Graphics::ScopedSaveState saved(g);
        juce::Path clip;
        clip.addRoundedRectangle(thumb, 6.0f);
        g.reduceClipRegion(clip);
        g.setColour(juce::Colour(thumbnailFill));
        g.fillRect(thumb);
        if (picture.isValid())
        {
            // The fill colour above is almost transparent and images take the current opacity, so
            // it has to be set back to full.
            g.setOpacity(1.0f);
            g.drawImage(picture, thumb, juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
        }
    }
    g.setColour(juce::Colour(badgeFill));
    // Sits 1 inside the thumbnail's lower left corner: with s = 46 the badge spans y 43 to 52 and
    // the thumbnail ends at 53.
    g.fillRoundedRectangle(7.0f, s - 3.0f, 22.0f, 9.0f, 2.5f);
    if (badgeLogo != nullptr)
        badgeLogo->drawWithin(g, { 9.0f, s - 2.0f, 18.0f, 7.0f }, juce::RectanglePlacement::centred, 1.0f);

    // 4.
    const float textX = s + 15.0f;
    // The width left for text once 66 at the right is kept for the count. A row of 300 x 60 has
    // textX 61 and tw 173; a narrow row can make it negative, hence the checks below.
    const float tw = w - 66.0f - textX;

    // 5.
    const int count = captureCount(tone);
    g.setColour(alphaByte(juce::Colour(trayColours::quiet), 230));
    g.setFont(sans(9.5f, juce::Font::bold));
    g.drawText(juce::String(count), juce::Rectangle<float>(w - 68.0f, 10.0f, 60.0f, 14.0f),
               juce::Justification::centredRight, false);
    drawEngravedText(g, countCaption(count), sans(6.2f, juce::Font::bold), brighten(juce::Colour(trayColours::muted), 0.3f),
                     w - 30.0f, 34.0f, 1.1f);

    // 6.
    if (tw > 0.0f)
    {
        g.setColour(juce::Colour(trayColours::ivory));
        g.setFont(board::fonts::faceSerif(12.5f, juce::Font::italic));
        g.drawFittedText(tone.title.trim(), juce::Rectangle<float>(textX, 6.0f, tw, 16.0f).toNearestInt(),
                         juce::Justification::centredLeft, 1, 0.85f);
    }

    // 7.
    drawTrackedFromLeft(g, detailLine(tone), sans(6.8f, juce::Font::bold), alphaByte(accent.colour(0), 204), textX,
                        31.0f, 1.2f, tw);

    // 8.
    const auto name = creatorName(tone);
    if (drawAvatar)
        drawAvatar(g, name, tone.user.has_value() ? tone.user->avatarUrl : juce::String(), avatarBounds());
    // The name starts 16 further right, past the avatar of 12 and a gap of 4, and so has that much
    // less width.
    if (tw - 16.0f > 0.0f)
    {
        g.setColour(brighten(juce::Colour(trayColours::muted), 0.45f));
        g.setFont(sans(9.0f));
        g.drawText(name, juce::Rectangle<float>(textX + 16.0f, h - 22.0f, tw - 16.0f, 16.0f),
                   juce::Justification::centredLeft, true);
    }

    // 9.
    g.setColour(juce::Colour(separatorInk));
    g.drawLine(6.0f, h - 0.5f, w - 6.0f, h - 0.5f, 1.0f);
}

void ToneRow::open()
{
    if (onOpen)
        onOpen(tone.id);
}

void ToneRow::mouseUp(const juce::MouseEvent& event)
{
    // A drag that ends on the row, such as one that scrolls the list, must not open the tone.
    if (! event.mouseWasDraggedSinceMouseDown())
        open();
}

std::unique_ptr<juce::AccessibilityHandler> ToneRow::createAccessibilityHandler()
{
    // Gives assistive technology a button whose press takes the same path as a click.
    return std::make_unique<juce::AccessibilityHandler>(
        *this, juce::AccessibilityRole::button,
        juce::AccessibilityActions().addAction(juce::AccessibilityActionType::press, [this] { open(); }));
}
} // namespace galdris_ui
