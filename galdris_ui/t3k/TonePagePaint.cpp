/*
 * Draws the tone page from the TonePage's state and a layout computed beforehand, and changes
 * neither. The back label is drawn whatever the state; the picture, info block and headings need
 * an open tone, and an empty model list gets a sentence in the list's place. Picture, info and
 * logo zones can arrive empty from a small panel, so they are tested before painting. Colours set
 * along the way carry over from step to step, so a step sets its own before drawing.
 */
#include "galdris_ui/t3k/TonePagePaint.h"

#include "board_ui/look/Fonts.h"
#include "board_ui/look/Glyphs.h"
#include "galdris_ui/look/EngravedText.h"
#include "galdris_ui/t3k/TonePage.h"
#include "galdris_ui/t3k/TonePageStrings.h"
#include "galdris_ui/tray/TrayColours.h"

namespace galdris_ui::tonePagePaint
{
namespace
{
namespace strings = tonePageStrings;

constexpr juce::uint32 lightGrey = 0xFFD9D4CC;
constexpr juce::uint32 emptyZone = 0x10FFFFFF;
constexpr juce::uint32 edgeShade = 0xB0000000;

juce::Font sans(float height, int flags = juce::Font::plain) { return board::fonts::faceSans(height, flags); }
juce::Colour mutedBrightened(float amount) { return brighten(juce::Colour(trayColours::muted), amount); }

// Draws the image over the whole area, cropped to its aspect.
void fillCropped(juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area)
{
    // fillDestination scales the image until it covers the area; what spills over is cut by the
    // clip region the caller has set, not here.
    g.drawImage(image, area, juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
}

// The description on two lines at most: no carriage returns, line feeds as two blanks.
juce::String flatDescription(const juce::String& text)
{
    // Carriage returns go first, so a CR LF pair ends up as two blanks and not more. Left in, line
    // breaks would be honoured by drawFittedText and upset the two-line limit.
    return text.trim().removeCharacters("\r").replace("\n", "  ");
}

void info(juce::Graphics& g, const TonePage& tonePage, juce::Rectangle<float> block, bool narrow, Accent accent,
          const AvatarPainter& avatar)
{
    // Dereferences the optional unchecked, so a tone must be open; page tests that before calling.
    const auto& tone = *tonePage.tone();
    auto rest = block;
    // Rows are cut from the top, each limited to the height that remains, so a low block loses the
    // description first. The narrow layout's 86 gives 20 + 14 + 20 and leaves 32 for the
    // description.
    const auto titleRow = rest.removeFromTop(juce::jmin(rest.getHeight(), 20.0f));
    g.setColour(juce::Colour(trayColours::ivory));
    g.setFont(board::fonts::georgia(narrow ? 15.5f : 14.5f));
    g.drawFittedText(tone.title.trim(), titleRow.toNearestInt(), juce::Justification::centredLeft, 1, 0.8f);

    const auto detailRow = rest.removeFromTop(juce::jmin(rest.getHeight(), 14.0f));
    const auto detailFont = sans(7.0f, juce::Font::bold);
    const float detailTracking = 1.3f;
    auto detail = tonePage.detailLine();
    // Cut to the longest beginning that fits, drawn from the left edge.
    while (detail.isNotEmpty() && trackedTextWidth(detail, detailFont, detailTracking) > block.getWidth())
        detail = detail.dropLastCharacters(1);
    // The x passed is the text's centre, hence the left edge plus half the width. The width must
    // be measured with the same font and tracking as the drawing, or the left edge drifts.
    if (detail.isNotEmpty())
        drawEngravedText(g, detail, detailFont, accent.colour(0).withAlpha(0.85f),
                         block.getX() + trackedTextWidth(detail, detailFont, detailTracking) / 2.0f,
                         detailRow.getY() + 9.0f, detailTracking);

    const auto creatorRow = rest.removeFromTop(juce::jmin(rest.getHeight(), 20.0f));
    juce::String name, address;
    // Without a user both strings stay empty, and the avatar painter is still called with them.
    if (tone.user.has_value())
    {
        name = tone.user->displayName.isNotEmpty() ? tone.user->displayName : tone.user->username;
        address = tone.user->avatarUrl;
    }
    const auto face = juce::Rectangle<float>(block.getX(), creatorRow.getCentreY() - 8.5f, 17.0f, 17.0f);
    // Calling an unset std::function throws, so it is tested first. The name keeps its indent of
    // 23 with or without an avatar.
    if (avatar && creatorRow.getHeight() > 0.0f)
        avatar(g, name, address, face);
    g.setColour(juce::Colour(lightGrey));
    g.setFont(sans(9.5f));
    g.drawText(name, creatorRow.withTrimmedLeft(17.0f + 6.0f), juce::Justification::centredLeft, true);

    g.setColour(mutedBrightened(0.5f));
    g.setFont(sans(9.0f));
    g.drawFittedText(flatDescription(tone.description), rest.toNearestInt(), juce::Justification::topLeft, 2, 0.9f);
}
} // namespace

void picture(juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> zone)
{
    if (zone.isEmpty())
        return;
    // Restores the clip, opacity and gradient on each way out, so that they do not reach what the
    // caller paints next.
    juce::Graphics::ScopedSaveState saved(g);
    juce::Path rounded;
    rounded.addRoundedRectangle(zone, 8.0f);
    g.reduceClipRegion(rounded);
    if (! image.isValid())
    {
        g.setColour(juce::Colour(emptyZone));
        g.fillRect(zone);
        return;
    }
    const float pictureRatio = (float) image.getWidth() / (float) juce::jmax(image.getHeight(), 1);
    const float zoneRatio = zone.getWidth() / juce::jmax(zone.getHeight(), 1.0f);
    // Cropping is accepted while the image is at least 0.6 times as wide in proportion as the
    // zone. For a zone of 276 x 96 the limit is about 1.73: a 16:9 image (1.78) fills it, a square
    // one (1.0) is shown whole.
    if (pictureRatio >= 0.6f * zoneRatio)
    {
        fillCropped(g, image, zone);
        return;
    }
    g.setOpacity(0.28f);
    fillCropped(g, image, zone);
    // Images are drawn at the current opacity, so without this the whole picture would be as faint
    // as its backdrop.
    g.setOpacity(1.0f);
    // This width has the image's own ratio, so stretchToFit below does not distort it.
    const float shownWidth = zone.getHeight() * pictureRatio;
    const auto whole = juce::Rectangle<float>(shownWidth, zone.getHeight()).withCentre(zone.getCentre());
    g.drawImage(image, whole, juce::RectanglePlacement::stretchToFit);
    const float shade = juce::jmin(whole.getWidth() * 0.12f, 16.0f);
    const auto dark = juce::Colour(edgeShade);
    // Fades from dark at the picture's edge to clear further in, over 12% of its width and 16 at
    // most: a picture 96 wide gets about 11.5. The cast picks the 0 to 255 overload of withAlpha;
    // a plain int would be ambiguous with the float one.
    g.setGradientFill(juce::ColourGradient(dark, whole.getX(), 0.0f, dark.withAlpha((juce::uint8) 0),
                                           whole.getX() + shade, 0.0f, false));
    g.fillRect(whole.withWidth(shade));
    // The same fade mirrored, running inwards from the right edge.
    g.setGradientFill(juce::ColourGradient(dark, whole.getRight(), 0.0f, dark.withAlpha((juce::uint8) 0),
                                           whole.getRight() - shade, 0.0f, false));
    g.fillRect(whole.withTrimmedLeft(whole.getWidth() - shade));
}

void page(juce::Graphics& g, const TonePage& tonePage, const TonePageLayout& layout, bool backToBrowse, bool narrow,
          Accent accent, const juce::Drawable* narrowLogo, const AvatarPainter& avatar)
{
    const auto backFont = sans(7.5f, juce::Font::bold);
    drawEngravedText(g, board::glyphs::toneBackLabel(backToBrowse), backFont, accent.colour(0).withAlpha((juce::uint8) 217),
                     layout.back.getCentreX(), layout.back.getCentreY() + 3.0f, 1.4f);
    if (narrowLogo != nullptr && ! layout.toneLogo.isEmpty())
        narrowLogo->drawWithin(g, layout.toneLogo, juce::RectanglePlacement::xRight | juce::RectanglePlacement::yMid, 1.0f);

    if (tonePage.tone().has_value())
    {
        if (! layout.picture.isEmpty())
            picture(g, tonePage.picture(), layout.picture);
        if (! layout.info.isEmpty())
            info(g, tonePage, layout.info, narrow, accent, avatar);

        // One baseline for both labels, so the heading over the list and the link at the right
        // stay level.
        const float baseline = layout.viewOn.getCentreY() + 2.5f;
        const auto headingFont = sans(7.0f, juce::Font::bold);
        juce::String heading(strings::capturesHeading);
        while (heading.isNotEmpty() && trackedTextWidth(heading, headingFont, 1.5f) > 200.0f)
            heading = heading.dropLastCharacters(1);
        const float left = (float) layout.list.getX() + 6.0f;
        drawEngravedText(g, heading, headingFont, accent.colour(1).withAlpha(0.8f),
                         left + trackedTextWidth(heading, headingFont, 1.5f) / 2.0f, baseline, 1.5f);
        drawEngravedText(g, board::glyphs::viewOnTone3000Label(), headingFont, mutedBrightened(0.5f),
                         layout.viewOn.getCentreX(), baseline, 1.3f);
    }

    // Also true for an open tone without models, so the sentence can stand below the headings
    // drawn above.
    if (! tonePage.tone().has_value() || tonePage.toneModels().empty())
    {
        g.setColour(mutedBrightened(0.25f));
        g.setFont(board::fonts::georgia(12.0f, juce::Font::italic));
        g.drawFittedText(tonePage.isLoading() ? strings::loadingList : strings::noCaptures,
                         layout.list.reduced(10, 0), juce::Justification::centred, 2);
    }
}
} // namespace galdris_ui::tonePagePaint
