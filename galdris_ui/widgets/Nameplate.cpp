/*
 * Paints a clickable plate showing a name, picture, creator, notice and power switch, and turns
 * clicks on its zones into callbacks. Mouse handlers store the zone under the pointer and the zone
 * where a press began; painting uses both for highlights, and the click handler uses the pressed
 * one to choose a callback. Hit testing and painting share the same visibility tests and layout
 * functions, so a change to the geometry has to go through those to keep clicks on what is drawn.
 * The static text helpers try progressively tighter settings and settle for an ellipsis last.
 */
#include "galdris_ui/widgets/Nameplate.h"

#include "board_ui/look/Fonts.h"
#include "board_ui/look/Glyphs.h"
#include "galdris_ui/face/FaceColours.h"
#include "galdris_ui/face/FaceStrings.h"
#include "galdris_ui/look/EngravedText.h"
#include "galdris_ui/look/Logo.h"

#include <cmath>

namespace galdris_ui
{
namespace
{
constexpr float cornerRadius = 6.0f;
constexpr float hintHeight = 7.5f;
constexpr float hintTracking = 1.4f;
constexpr float pictureShare = 0.7647059f; // the picture is 13/17 of the plate's height wide

juce::Font serifItalic(float height) { return board::fonts::faceSerif(height, juce::Font::italic); }
juce::Font sans(float height) { return board::fonts::faceSans(height); }
juce::Colour ink() { return juce::Colour(colours::plateInk); }
juce::Colour alpha(juce::uint32 colour, int a) { return juce::Colour(colour).withAlpha(static_cast<juce::uint8>(a)); }

// Rounded to a whole number so the picture's frame and the content beside it agree on one edge: a
// height of 68 gives 52.
float pictureWidth(float h) { return static_cast<float>(juce::roundToInt(pictureShare * h)); }

juce::String captionOff(bool cabinet) { return cabinet ? strings::cabinetOff : strings::ampOff; }

// A line may end after one of these characters. wrapLines keeps the character on the line it ends
// and trims only blanks.
bool isBreakCharacter(juce::juce_wchar c) { return c == ' ' || c == '_' || c == '-' || c == '+' || c == '/'; }

// Lays the text out without drawing it, so the same arrangement can be measured or searched for an
// ellipsis. JUCE may squeeze the glyphs horizontally down to minScale and use up to `lines` lines
// before it truncates.
juce::GlyphArrangement fittedText(const juce::String& text, const juce::Font& font, juce::Rectangle<float> box,
                                  int lines, float minScale)
{
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText(font, text, box.getX(), box.getY(), box.getWidth(), box.getHeight(),
                         juce::Justification::centred, lines, minScale);
    return glyphs;
}

// How JUCE set a fitted text: its glyphs' height and the number of distinct baselines.
Nameplate::TextLayout layoutOf(juce::GlyphArrangement& glyphs, float fallbackHeight, bool ellipsis)
{
    juce::Array<int> baselines;
    float height = fallbackHeight;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        const auto& glyph = glyphs.getGlyph(i);
        if (i == 0)
            height = glyph.getBounds().getHeight();
        // Compared in hundredths, so float noise does not count as another line: 20.001 and 20.004
        // both become 2000.
        baselines.addIfNotAlreadyThere(juce::roundToInt(glyph.getBaselineY() * 100.0f));
    }
    // Text without glyphs still reports one line, at the fallback height.
    return { height, juce::jmax(1, baselines.size()), ellipsis };
}

juce::String trimBlanks(const juce::String& text) { return text.trimCharactersAtStart(" \t\r\n").trimCharactersAtEnd(" \t\r\n"); }

// Accepts three dots as well as the single ellipsis glyph, since either can end a text.
bool endsInEllipsis(const juce::String& text) { return text.endsWith("...") || text.endsWith(board::glyphs::ellipsis()); }

// The four flags run top left, top right, bottom left, bottom right, so only the left corners
// follow the plate's curve.
juce::Path leftRoundedRect(juce::Rectangle<float> r, float radius)
{
    juce::Path path;
    path.addRoundedRectangle(r.getX(), r.getY(), r.getWidth(), r.getHeight(), radius, radius, true, false, true, false);
    return path;
}

juce::Path plateShape(float w, float h)
{
    juce::Path path;
    path.addRoundedRectangle(0.0f, 0.0f, w, h, cornerRadius);
    return path;
}
} // namespace

Nameplate::Nameplate() : juce::Button("capture") { setMouseCursor(juce::MouseCursor::PointingHandCursor); }

Nameplate::~Nameplate() = default;

void Nameplate::setContent(const juce::String& newName, const juce::String& newSubtitle, bool isLoaded,
                           const juce::String& newNotice)
{
    name = newName;
    subtitle = newSubtitle;
    loaded = isLoaded;
    notice = newNotice;
    repaint();
}

void Nameplate::setCreator(const juce::String& newCreator)
{
    if (newCreator == creator)
        return;
    creator = newCreator;
    repaint();
}

// The key joins path and write time, so a file overwritten in place is read again. A relative path
// or a missing file leaves the key empty, which drops the current picture.
void Nameplate::setPicture(const juce::String& path)
{
    juce::File file;
    juce::String key;
    if (juce::File::isAbsolutePath(path))
    {
        file = juce::File(path);
        if (file.existsAsFile())
            key = path + ":" + juce::String(file.getLastModificationTime().toMilliseconds());
    }
    if (key == pictureKey)
        return;
    // Stored before decoding, so a file that fails to decode leaves an invalid image and is not
    // tried again on each call, only once its path or write time changes.
    pictureKey = key;
    if (key.isEmpty())
        picture = {};
    else
    {
        ++decodeCount;
        picture = juce::ImageFileFormat::loadFrom(file);
    }
    repaint();
}

bool Nameplate::arrowsShown() const { return stepEnabled && isEnabled(); }

// A notice takes over the lower part of the plate, so the switch gives way to it. zoneAt,
// powerZoneBounds and drawPlate all ask here, which keeps an undrawn switch from taking clicks.
bool Nameplate::powerShown() const { return powerEnabled && loaded && notice.isEmpty() && isEnabled(); }

// The power zone is tested first because a row too long for its area can reach into an arrow
// strip, and the switch should win there. At a width of 200 the strips are x below 22 and x above
// 178; both limits themselves belong to the body.
int Nameplate::zoneAt(juce::Point<float> point) const
{
    if (powerShown() && powerZoneBounds().contains(point))
        return 2;
    if (arrowsShown())
    {
        if (point.x < stripWidth)
            return -1;
        if (point.x > static_cast<float>(getWidth()) - stripWidth)
            return 1;
    }
    return 0;
}

juce::Range<float> Nameplate::contentStrip() const
{
    const auto W = static_cast<float>(getWidth()), H = static_cast<float>(getHeight());
    float x0 = 0.0f, w = W;
    if (arrowsShown())
    {
        w = juce::jmax(W - stripWidth, 0.0f);
        // Over a picture the left arrow is drawn on top of the image, so only a plate without one
        // gives up a strip on the left.
        if (! picture.isValid())
        {
            x0 = stripWidth;
            w = juce::jmax(w - stripWidth, 0.0f);
        }
    }
    if (picture.isValid())
    {
        // The extra unit is the dividing line right of the picture. With arrows on a 200 by 68
        // plate, the strip runs from 53 to 178 with a picture and from 22 to 178 without.
        const float p = pictureWidth(H) + 1.0f;
        const float end = x0 + w;
        x0 += p;
        w = juce::jmax(end - x0, 0.0f);
    }
    return { x0, x0 + w };
}

juce::Rectangle<float> Nameplate::plateLowerArea() const
{
    const auto H = static_cast<float>(getHeight());
    const auto strip = contentStrip();
    // Must match the rectangle drawPlate hands to drawPowerRow: 0.64 of the height is the divider,
    // and the added unit steps past it. If they differ, the clickable zone drifts off the painted
    // row.
    const float top = 0.64f * H + 1.0f;
    return { strip.getStart(), top, strip.getLength(), juce::jmax(H - top, 0.0f) };
}

Nameplate::PowerRow Nameplate::layoutPowerRow(juce::Rectangle<float> area, bool cabinet, const juce::String& subtitleText,
                                              bool isOn)
{
    PowerRow row;
    // Takes back the unit below the divider, then goes 12 down, which puts the caption on the same
    // baseline as the hint that shows when there is no switch.
    row.baseline = area.getY() - 1.0f + 12.0f;
    const auto captionOn = subtitleText.toUpperCase();
    const auto off = captionOff(cabinet);
    row.caption = isOn ? captionOn : off;
    // Measures both captions and keeps the wider, so toggling the switch changes neither the
    // group's width nor the knob's position.
    const auto groupWidth = [&]
    {
        const auto font = sans(row.fontHeight);
        return row.gap + row.diameter
               + juce::jmax(trackedTextWidth(captionOn, font, row.tracking), trackedTextWidth(off, font, row.tracking));
    };
    row.groupWidth = groupWidth();
    // Spacing goes first, from 1.4 to about 0.6 in four steps, then the font from 7.5 to 6 in
    // quarter steps. The limits of 0.61 and 6.01 absorb the rounding of repeated subtraction. If
    // the row is still too wide it stays centred and overflows evenly on both sides.
    while (row.groupWidth > area.getWidth() - 4.0f)
    {
        if (row.tracking > 0.61f)
            row.tracking -= 0.2f;
        else if (row.fontHeight > 6.01f)
            row.fontHeight -= 0.25f;
        else
            break;
        row.groupWidth = groupWidth();
    }
    row.groupX = area.getX() + area.getWidth() / 2.0f - row.groupWidth / 2.0f;
    row.knobCentre = { row.groupX + row.diameter / 2.0f, row.baseline - 2.8f };
    // Uses the caption actually shown, so it starts right after the gap in both states and the
    // shorter one leaves its spare room on the right.
    row.captionCentreX = row.groupX + row.diameter + row.gap
                         + trackedTextWidth(row.caption, sans(row.fontHeight), row.tracking) / 2.0f;
    return row;
}

juce::Rectangle<float> Nameplate::powerZoneBounds() const
{
    if (! powerShown())
        return {};
    const auto area = plateLowerArea();
    const auto row = layoutPowerRow(area, isCabinet, subtitle, on);
    // Five units wider than the row on each side and as tall as the whole lower area, which makes
    // the small knob easier to hit.
    return { row.groupX - 5.0f, area.getY(), row.groupWidth + 10.0f, area.getHeight() };
}

void Nameplate::mouseMove(const juce::MouseEvent& event)
{
    const int zone = zoneAt(event.position);
    // Repaints only when the zone changes, not on every pointer movement.
    if (zone != hoverZone)
    {
        hoverZone = zone;
        repaint();
    }
}

void Nameplate::mouseExit(const juce::MouseEvent& event)
{
    juce::Button::mouseExit(event);
    if (hoverZone != 0)
    {
        hoverZone = 0;
        repaint();
    }
}

void Nameplate::mouseDown(const juce::MouseEvent& event)
{
    // Set before the base handler, which can fire the click at once if the button is set to
    // trigger on mouse down; clicked would then read the previous press.
    pressedZone = zoneAt(event.position);
    juce::Button::mouseDown(event);
}

// Acts on the zone where the press began, not where it was released. A right click ignores zones
// and only clears a loaded plate.
void Nameplate::clicked(const juce::ModifierKeys& modifiers)
{
    const auto call = [](const std::function<void()>& callback)
    {
        // Calling an empty std::function throws, so callbacks the owner has not set are skipped.
        if (callback)
            callback();
    };
    if (modifiers.isRightButtonDown())
    {
        if (loaded)
            call(onClear);
        return;
    }
    if (pressedZone == 2)
        call(onPower);
    else if (pressedZone == -1 || pressedZone == 1)
    {
        if (onStep)
            onStep(pressedZone);
        else
            call(onClick);
    }
    else if (pressedZone == 0)
        call(onClick);
}

void Nameplate::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    // The body lights up only while the pointer or the press is in zone 0, so an arrow or the
    // switch does not highlight the whole plate. Arrows come last because the left one lies over
    // the picture.
    drawPlate(g, highlighted && hoverZone == 0, down && pressedZone == 0);
    if (arrowsShown())
        drawStepArrows(g);
}

void Nameplate::drawPlate(juce::Graphics& g, bool highlighted, bool down)
{
    const auto W = static_cast<float>(getWidth()), H = static_cast<float>(getHeight());
    const auto ivory = juce::Colour(colours::plateIvory);
    const bool enabled = isEnabled();

    g.setGradientFill(juce::ColourGradient(ivory.brighter(0.06f), W / 2.0f, 0.0f, ivory.darker(0.08f), W / 2.0f, H, false));
    g.fillRoundedRectangle(0.0f, 0.0f, W, H, cornerRadius);
    g.setColour(alpha(colours::plateShade, 0x66));
    g.drawRoundedRectangle(0.5f, 0.5f, W - 1.0f, H - 1.0f, cornerRadius, 1.0f);
    g.setColour(alpha(colours::plateHighlight, 0x33));
    g.drawLine(6.0f, 1.0f, W - 6.0f, 1.0f, 1.0f);

    if (highlighted || down)
    {
        g.setColour(accent.colour(1).withAlpha(down ? 0.22f : 0.12f));
        g.fillRoundedRectangle(0.0f, 0.0f, W, H, cornerRadius);
    }

    const auto strip = contentStrip();
    float x0 = strip.getStart();
    float w = strip.getLength();
    const bool hasNotice = notice.isNotEmpty();
    // The divider's height. A notice on a loaded plate moves it up to make room for several lines:
    // at a height of 68 it sits at 34 instead of 43.52.
    const float D = (loaded && hasNotice) ? 0.5f * H : 0.64f * H;
    const auto hintFont = sans(hintHeight);
    const float inkAlpha = enabled ? 1.0f : 0.6f;

    if (! loaded)
    {
        const auto sentence = emptyText.isNotEmpty() ? emptyText
                                                     : juce::String(isCabinet ? strings::noCabinet : strings::noCapture);
        g.setColour(ink().withMultipliedAlpha(inkAlpha));
        drawFittedLine(g, sentence, serifItalic(14.0f), 10.0f, { x0 + 8.0f, 2.0f, w - 16.0f, D - 4.0f });
        if (! hasNotice)
        {
            const juce::String hint = (enabled && highlighted) ? strings::clickToChoose
                                                               : (isCabinet ? strings::cabinetHint : strings::captureHint);
            drawEngravedText(g, hint, hintFont, ink().withMultipliedAlpha(inkAlpha), x0 + w / 2.0f, D + 12.0f, hintTracking);
        }
        else
        {
            g.setColour(juce::Colour(colours::plateNotice));
            drawFittedBlock(g, notice, sans(8.5f), 6.5f, { x0 + 4.0f, D, w - 8.0f, H - D }, 3, 0.8f);
        }
        return;
    }

    const bool hasPicture = picture.isValid();
    if (hasPicture)
    {
        const float P = pictureWidth(H);
        // Undoes the shift contentStrip made for the picture, which brings the frame back to the
        // plate's left edge: 53 - 52 - 1 = 0.
        const juce::Rectangle<float> frame(x0 - P - 1.0f, 0.0f, P, H);
        {
            // Scoped so that the rounded clip ends with the picture and does not cut off the
            // divider or the text drawn afterwards.
            const juce::Graphics::ScopedSaveState saved(g);
            g.reduceClipRegion(leftRoundedRect(frame, juce::jmin(H / 2.0f, cornerRadius)));
            g.setOpacity(1.0f); // drawImage takes the current colour's alpha
            g.drawImage(picture, frame, juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
        }
        g.setColour(ink().withAlpha(static_cast<juce::uint8>(140)));
        g.fillRect(frame.getRight(), 0.0f, 1.0f, H);
    }

    const bool creatorShown = creator.isNotEmpty();
    if (creatorShown)
    {
        // Built on the first paint that shows a creator, then kept for later paints.
        if (logo == nullptr)
            logo = makeLogo(false);
        const juce::String byLine = strings::creatorPrefix + creator;
        auto font = serifItalic(8.0f);
        const float L = 6.5f, logoWidth = L * 94.0f / 32.0f;
        const float room = (hasPicture ? w - 10.0f : w - 16.0f) - logoWidth - 4.0f;
        float textWidth = font.getStringWidthFloat(byLine);
        // Only beside a picture does the line shrink, in proportion to the room and no lower than
        // 6.5. If it still does not fit it is left out, and the logo is centred alone.
        if (hasPicture && textWidth > room && textWidth > 0.0f)
        {
            font = serifItalic(juce::jmax(room * font.getHeight() / textWidth, 6.5f));
            textWidth = font.getStringWidthFloat(byLine);
        }
        const bool textShown = textWidth <= room + 0.5f;
        const float groupWidth = logoWidth + (textShown ? 4.0f + textWidth : 0.0f);
        const float groupX = x0 + w / 2.0f - groupWidth / 2.0f;
        if (logo != nullptr)
            logo->drawWithin(g, { groupX, D - 10.5f, logoWidth, L }, juce::RectanglePlacement::centred, 1.0f);
        if (textShown)
        {
            g.setColour(ink());
            g.setFont(font);
            g.drawText(byLine, juce::Rectangle<float>(groupX + logoWidth + 4.0f, D - 13.0f, textWidth + 1.0f, 12.0f),
                       juce::Justification::centredLeft, false);
        }
    }

    {
        float height = hasPicture ? 12.0f : (isCabinet ? 15.0f : 17.0f);
        const float room = hasPicture ? w - 12.0f : w - 16.0f;
        const float width = serifItalic(height).getStringWidthFloat(name);
        // Scales in proportion to the overshoot, with a floor. Without a picture, a name 200 wide
        // at height 17 in a room of 160 comes down to 13.6; a longer one stops at 13 and is
        // wrapped or squeezed below.
        if (width > room && width > 0.0f)
            height = juce::jmax(room * height / width, hasPicture ? 9.5f : 13.0f);
        const auto font = serifItalic(height);
        // The name's box ends ten units higher when the creator line needs the space above the
        // divider.
        const float A = D - (creatorShown ? 10.0f : 0.0f);
        g.setColour(juce::Colour(colours::plateDarkInk));
        if (hasNotice)
        {
            const float i = hasPicture ? 5.0f : 6.0f;
            const juce::Rectangle<float> box(x0 + i, 1.0f, w - 2.0f * i, A - 2.0f);
            // With a notice the name has a low box, so it gets one line, squeezed to 75% at most
            // and then cut with an ellipsis.
            auto glyphs = fittedText(name, font, box, 1, 0.75f);
            glyphs.draw(g);
            nameLayout = layoutOf(glyphs, height, ! fitsWithoutEllipsis(name, font, box, 1, 0.75f));
        }
        else if (font.getStringWidthFloat(name) > room)
        {
            const int lines = hasPicture ? 3 : (arrowsShown() ? 3 : 2);
            const float inset = hasPicture ? 5.0f : (arrowsShown() ? 4.0f : 8.0f);
            nameLayout = drawFittedBlock(g, name, font, hasPicture ? 7.0f : 8.0f,
                                         { x0 + inset, 2.0f, w - 2.0f * inset, A - 4.0f }, lines, hasPicture ? 0.85f : 0.9f);
        }
        else
        {
            const float inset = hasPicture ? 6.0f : 8.0f;
            nameLayout = drawFittedLine(g, name, font, 9.0f, { x0 + inset, 2.0f, w - 2.0f * inset, A - 4.0f });
        }
    }

    {
        // The divider is two gradients meeting at the centre, fading out towards both ends. The
        // margin is a share of the width beside a picture, where the strip is narrow.
        const float m = hasPicture ? 0.12f * w : 22.0f;
        const float centre = x0 + w / 2.0f;
        const auto solid = ink().withAlpha(static_cast<juce::uint8>(0xBF));
        const auto clear = ink().withAlpha(0.0f);
        g.setGradientFill(juce::ColourGradient(clear, x0 + m, D, solid, centre, D, false));
        g.fillRect(juce::Rectangle<float>(x0 + m, D, centre - (x0 + m), 1.0f));
        g.setGradientFill(juce::ColourGradient(solid, centre, D, clear, x0 + w - m, D, false));
        g.fillRect(juce::Rectangle<float>(centre, D, x0 + w - m - centre, 1.0f));
    }

    if (hasNotice)
    {
        g.setColour(juce::Colour(colours::plateNotice));
        drawFittedBlock(g, notice, sans(7.5f), 6.0f, { x0 + 4.0f, D + 2.0f, w - 8.0f, H - D - 5.0f }, 3, 0.8f);
    }
    else if (powerShown())
        drawPowerRow(g, { x0, D + 1.0f, w, H - D - 1.0f });
    else
    {
        const auto hint = highlighted ? juce::String(strings::clickToReplace) : subtitle.toUpperCase();
        drawEngravedText(g, hint, hintFont, ink(), x0 + w / 2.0f, D + 12.0f, hintTracking);
    }
}

void Nameplate::drawPowerRow(juce::Graphics& g, juce::Rectangle<float> area)
{
    // Shades the whole plate when off. It is drawn after the name and picture but before the knob
    // and caption, so those two keep their full contrast.
    if (! on)
    {
        g.setColour(alpha(colours::plateShade, 128));
        g.fillRoundedRectangle(0.0f, 0.0f, static_cast<float>(getWidth()), static_cast<float>(getHeight()), cornerRadius);
    }
    const auto row = layoutPowerRow(area, isCabinet, subtitle, on);
    drawPowerKnob(g, row.knobCentre, row.diameter, on, hoverZone == 2);
    drawEngravedText(g, row.caption, sans(row.fontHeight), on ? ink() : juce::Colour(colours::plateOffCaption),
                     row.captionCentreX, row.baseline, row.tracking);
}

void Nameplate::drawPowerKnob(juce::Graphics& g, juce::Point<float> c, float d, bool isOn, bool hovered)
{
    const float r = d / 2.0f;
    const auto circle = [&](float radius) { return juce::Rectangle<float>(2.0f * radius, 2.0f * radius).withCentre(c); };
    const auto lit = juce::Colour(colours::powerLit);

    // The halo reaches 1.55 radii, 9.3 units for a knob of radius 6, and goes first so that the
    // body covers its middle and only the rim glows.
    if (isOn)
    {
        g.setGradientFill(juce::ColourGradient(lit.withAlpha(static_cast<juce::uint8>(97)), c, lit.withAlpha(0.0f),
                                               c.translated(1.55f * r, 0.0f), true));
        g.fillEllipse(circle(1.55f * r));
    }

    juce::ColourGradient body(juce::Colour(colours::powerBodyLight), c.x - 0.45f * r, c.y - 0.55f * r,
                              juce::Colour(colours::powerBodyDark), c.x + 0.65f * r, c.y + 0.75f * r, true);
    body.addColour(0.6, juce::Colour(colours::powerBodyMiddle));
    g.setGradientFill(body);
    g.fillEllipse(circle(r));

    g.setColour(alpha(colours::plateHighlight, 56));
    // Six angles with two opposite directions each give twelve rim marks, 30 degrees apart. They
    // end at 0.7 of the radius, just outside the well drawn next.
    for (int i = 0; i < 6; ++i)
    {
        const float a = static_cast<float>(i) * juce::MathConstants<float>::pi / 6.0f + 0.3f;
        for (const float sign : { 1.0f, -1.0f })
        {
            const juce::Point<float> direction(sign * std::cos(a), sign * std::sin(a));
            g.drawLine({ c + direction * (0.92f * r), c + direction * (0.7f * r) }, 0.5f);
        }
    }

    g.setColour(alpha(colours::plateShade, 115));
    g.drawEllipse(circle(r).reduced(0.3f), 0.6f);

    g.setColour(juce::Colour(colours::powerWell));
    g.fillEllipse(circle(0.68f * r));

    g.setColour(juce::Colour(! isOn ? colours::powerRingOff : (hovered ? colours::powerHover : colours::powerLit)));
    // The floor of 0.9 keeps the ring visible on small knobs; it takes over below a radius of
    // about 5.3.
    g.drawEllipse(circle(0.5712f * r), juce::jmax(0.17f * r, 0.9f));

    const float q = (isOn ? 0.46f : 0.49f) * r;
    g.setGradientFill(juce::ColourGradient(juce::Colour(colours::powerCapLight), c.x - 0.5f * q, c.y - 0.6f * q,
                                           juce::Colour(colours::powerCapDark), c.x + 0.7f * q, c.y + 0.8f * q, true));
    g.fillEllipse(circle(q));
    if (! isOn)
    {
        g.setColour(alpha(colours::plateShade, 89));
        g.drawEllipse(circle(q).translated(0.0f, 0.4f), 0.5f);
    }

    const float k = 0.62f * q;
    juce::Path symbol;
    // JUCE measures these angles clockwise from the top, so the arc runs from about 40 to 320
    // degrees. The opening left at the top is where the vertical stroke goes.
    symbol.addCentredArc(c.x, c.y + 0.06f * k, k, k, 0.0f, 0.6911f, 5.5920f, true);
    symbol.startNewSubPath(c.x, c.y - 1.05f * k);
    symbol.lineTo(c.x, c.y - 0.05f * k);
    g.setColour(juce::Colour(isOn ? colours::powerLit : colours::powerSymbolOff));
    g.strokePath(symbol, juce::PathStrokeType(juce::jmax(0.11f * r, 0.7f), juce::PathStrokeType::curved,
                                              juce::PathStrokeType::rounded));
}

void Nameplate::drawStepArrows(juce::Graphics& g)
{
    const auto W = static_cast<float>(getWidth()), H = static_cast<float>(getHeight());
    const float s = stripWidth;
    const bool overPictureShown = picture.isValid();
    for (const int dir : { -1, 1 })
    {
        const juce::Rectangle<float> strip(dir < 0 ? 0.0f : W - s, 0.0f, s, H);
        // The second test keeps a pressed arrow lit while the button is held, even when the hover
        // zone says otherwise.
        const bool hovered = hoverZone == dir || (isDown() && pressedZone == dir);
        const bool overPicture = dir < 0 && overPictureShown;
        // Over a picture the strip gets a dark veil and a light chevron, so the arrow stays
        // readable on any image; elsewhere it gets an accent tint and a thin inner line.
        if (overPicture)
        {
            const juce::Graphics::ScopedSaveState saved(g);
            g.reduceClipRegion(leftRoundedRect(strip, juce::jmin(H / 2.0f, cornerRadius)));
            g.setColour(alpha(colours::plateShade, hovered ? 143 : 102));
            g.fillRect(strip);
        }
        else
        {
            if (hovered)
            {
                const juce::Graphics::ScopedSaveState saved(g);
                g.reduceClipRegion(plateShape(W, H));
                g.setColour(accent.colour(1).withAlpha(isDown() ? 0.24f : 0.14f));
                g.fillRect(strip);
            }
            const float inner = dir < 0 ? strip.getRight() : strip.getX();
            g.setColour(ink().withAlpha(static_cast<juce::uint8>(71)));
            g.fillRect(juce::Rectangle<float>(inner - 0.5f, 0.22f * H, 1.0f, 0.56f * H));
        }

        // Moves the chevron half a unit towards the plate's middle: the left strip's centre of 11
        // becomes 11.5, with the tip at 9.7 and the tails at 13.3.
        const float cx = strip.getCentreX() - 0.5f * static_cast<float>(dir), cy = H / 2.0f;
        const float hw = 1.8f, hh = 6.5f, fd = static_cast<float>(dir);
        juce::Path chevron;
        chevron.startNewSubPath(cx - fd * hw, cy - hh);
        chevron.lineTo(cx + fd * hw, cy);
        chevron.lineTo(cx - fd * hw, cy + hh);
        const auto colour = overPicture ? juce::Colour(colours::plateIvory).brighter(0.1f)
                                        : juce::Colour(hovered ? colours::plateDarkInk : colours::plateInk);
        g.setColour(colour.withMultipliedAlpha(isEnabled() ? 1.0f : 0.5f));
        g.strokePath(chevron, juce::PathStrokeType(1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

// Tries one line at full height, then up to two lines at shrinking sizes. If neither fits, it
// returns to the full height on one line and lets JUCE add the ellipsis.
Nameplate::TextLayout Nameplate::drawFittedLine(juce::Graphics& g, const juce::String& text, const juce::Font& font,
                                                float minHeight, juce::Rectangle<float> box)
{
    g.setFont(font);
    if (font.getStringWidthFloat(text) <= box.getWidth() + 0.01f)
    {
        g.drawText(text, box, juce::Justification::centred, true);
        return { font.getHeight(), 1, false };
    }
    TextLayout chosen;
    if (wrapAndShrink(g, text, font, minHeight, box, 2, &chosen))
        return chosen;
    g.setFont(font);
    g.drawText(text, box, juce::Justification::centred, true);
    return { font.getHeight(), 1, true };
}

Nameplate::TextLayout Nameplate::drawFittedBlock(juce::Graphics& g, const juce::String& text, const juce::Font& font,
                                                 float minHeight, juce::Rectangle<float> box, int lines, float minScale)
{
    // JUCE's own fitting is used as long as it keeps the whole text. Otherwise wrapAndShrink may
    // use up to four lines, whatever `lines` says, before a truncated layout is accepted.
    if (fitsWithoutEllipsis(text, font, box, lines, minScale))
    {
        auto glyphs = fittedText(text, font, box, lines, minScale);
        glyphs.draw(g);
        return layoutOf(glyphs, font.getHeight(), false);
    }
    TextLayout chosen;
    if (wrapAndShrink(g, text, font, minHeight, box, 4, &chosen))
        return chosen;
    auto glyphs = fittedText(text, font, box, lines, minScale);
    glyphs.draw(g);
    return layoutOf(glyphs, font.getHeight(), true);
}

bool Nameplate::fitsWithoutEllipsis(const juce::String& text, const juce::Font& font, juce::Rectangle<float> box,
                                    int lines, float minScale)
{
    auto glyphs = fittedText(text, font, box, lines, minScale);
    juce::String joined;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        joined += juce::String::charToString(glyphs.getGlyph(i).getCharacter());
    // Reads the laid out characters back to see whether JUCE truncated them. A text that itself
    // ends in an ellipsis counts as fitting, since its ending proves nothing.
    return ! (endsInEllipsis(trimBlanks(joined)) && ! endsInEllipsis(trimBlanks(text)));
}

bool Nameplate::wrapAndShrink(juce::Graphics& g, const juce::String& text, const juce::Font& font, float minHeight,
                              juce::Rectangle<float> box, int mostLines, TextLayout* chosen)
{
    // Fewer lines win over larger type: from 14 down to 10, all nine sizes are tried on one line
    // before two lines are considered.
    for (int n = 1; n <= mostLines; ++n)
    {
        for (float height = font.getHeight(); height >= minHeight - 0.01f; height -= 0.5f)
        {
            const auto sized = font.withHeight(height);
            const auto lines = wrapLines(text, sized, box.getWidth());
            const auto count = static_cast<float>(n);
            // The wrap must give exactly n lines, and their summed font heights must fit the box,
            // with half a unit to spare. Empty text wraps to no lines, so it never matches and the
            // result is false.
            if (lines.size() != n || count * height > box.getHeight() + 0.5f)
                continue;
            g.setFont(sized);
            const float top = box.getCentreY() - count * height / 2.0f;
            for (int i = 0; i < n; ++i)
                g.drawText(lines[i], juce::Rectangle<float>(box.getX(), top + static_cast<float>(i) * height, box.getWidth(), height),
                           juce::Justification::centred, false);
            if (chosen != nullptr)
                *chosen = { height, n, false };
            return true;
        }
    }
    return false;
}

// Fills each line as far as it goes and breaks after the last break character, or inside a word
// that has none. If six equal characters fit, "AB-CDEFG" becomes "AB-" and "CDEFG".
juce::StringArray Nameplate::wrapLines(const juce::String& text, const juce::Font& font, float width)
{
    juce::StringArray result;
    juce::String line;
    int breakAfter = -1; // characters of the line up to and including its last break character
    const auto lastBreak = [](const juce::String& s)
    {
        for (int i = s.length(); --i >= 0;)
            if (isBreakCharacter(s[i]))
                return i + 1;
        return -1;
    };
    for (const auto c : text)
    {
        if (line.isEmpty() && c == ' ')
            continue;
        const auto candidate = line + juce::String::charToString(c);
        // The first character of a line is accepted even when wider than the box, so no empty line
        // is produced and each character is used up.
        if (line.isEmpty() || font.getStringWidthFloat(candidate) <= width)
        {
            line = candidate;
            if (isBreakCharacter(c))
                breakAfter = line.length();
            continue;
        }
        if (breakAfter < 0)
        {
            result.add(line);
            line = c == ' ' ? juce::String() : juce::String::charToString(c);
        }
        else
        {
            result.add(line.substring(0, breakAfter).trimEnd());
            line = (line.substring(breakAfter) + juce::String::charToString(c)).trimCharactersAtStart(" ");
        }
        // The carried-over tail is a new line, so the old index no longer applies. The character
        // just added may itself be a break character, hence the fresh search.
        breakAfter = lastBreak(line);
    }
    if (line.trim().isNotEmpty())
        result.add(line.trimEnd());
    return result;
}
} // namespace galdris_ui
