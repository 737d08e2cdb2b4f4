// The face's painting: the cached static layer (enclosure, engravings) and the live layer
// (badge, readouts, lamps, bypass veil) with the latency line.
#include "galdris_ui/Face.h"

#include "board_ui/look/Fonts.h"
#include "galdris/GaldrisProcessor.h"
#include "galdris_ui/face/FaceColours.h"
#include "galdris_ui/face/FaceStrings.h"
#include "galdris_ui/face/FaceTexts.h"
#include "galdris_ui/look/EngravedText.h"
#include "galdris_ui/look/MakerBadge.h"
#include "galdris_ui/presets/PresetWell.h"
#include "galdris_ui/widgets/CaptureInfoLine.h"
#include "galdris_ui/widgets/LatencyLineFit.h"

#include <cmath>

namespace galdris_ui
{
namespace
{
// Fills the letterbox around the design canvas; canvasGround fills the canvas itself.
constexpr juce::uint32 cacheGround = 0xFF070607;
constexpr juce::uint32 canvasGround = 0xFF000000;
constexpr juce::uint32 photoTextShadow = 0x99060C07;
constexpr juce::uint32 bypassVeil = 0x73100C0A;
constexpr juce::uint32 brassLine = 0xFFC39B46;
constexpr juce::uint32 brassHighlight = 0xFFF2D489;
constexpr juce::uint32 lampLight = 0xFFFFD98A;
constexpr juce::uint32 lampAmber = 0xFFFF9D2E;
// The same red, green and blue as lampAmber at alpha 0, so a glow fades out without changing hue.
constexpr juce::uint32 lampGlowEdge = 0x00FF9D2E;
constexpr juce::uint32 lampDarkLight = 0xFF5A3A12;
constexpr juce::uint32 lampDarkDeep = 0xFF2A1C08;
constexpr juce::uint32 rippleShadow = 0xFF000C06;

juce::Font sans(float height) { return board::fonts::faceSans(height); }
juce::Colour withAlphaByte(juce::uint32 colour, int alpha) { return juce::Colour(colour).withAlpha(static_cast<juce::uint8>(alpha)); }

juce::Rectangle<float> circle(juce::Point<float> centre, float radius)
{
    return { centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius };
}

void drawEllipseAround(juce::Graphics& g, juce::Point<float> centre, float rx, float ry, float thickness)
{
    g.drawEllipse(centre.x - rx, centre.y - ry, 2.0f * rx, 2.0f * ry, thickness);
}

// The small version text, one character at a time on whole pixels.
void drawVersionLabel(juce::Graphics& g, juce::Colour colour, float centreX, float baseline, float tracking)
{
    const auto text = versionLabelText();
    if (text.isEmpty())
        return;
    const auto font = sans(8.0f);
    // Tracking counts between characters only, so three characters of width 5 with tracking 1.2
    // measure 17.4 and start 8.7 left of the centre.
    float total = 0.0f;
    for (int i = 0; i < text.length(); ++i)
        total += font.getStringWidthFloat(text.substring(i, i + 1)) + (i > 0 ? tracking : 0.0f);
    g.setFont(font);
    g.setColour(colour.withAlpha(static_cast<juce::uint8>(0xCC)));
    float x = centreX - total / 2.0f;
    for (int i = 0; i < text.length(); ++i)
    {
        const auto character = text.substring(i, i + 1);
        // Only the drawn position is rounded. x itself stays fractional, so rounding errors do not
        // add up along the text.
        g.drawSingleLineText(character, juce::roundToInt(x), juce::roundToInt(baseline));
        x += font.getStringWidthFloat(character) + tracking;
    }
}
} // namespace

// The outline starts at 0, 0 and so fits only once the body origin has been added to the
// transform. The clip, the gradient fill and the bypass veil all use it, which keeps their edges
// together.
juce::Path Face::bodyShape() const
{
    juce::Path shape;
    shape.addRoundedRectangle(0.0f, 0.0f, layout.body.getWidth(), layout.body.getHeight(), layout.bodyRadius);
    return shape;
}

// Draws the cached static layer as one image, then the live parts over it. The cache is rendered
// again only when it is invalid or the pixel scale or width no longer fits. Mode, mono state,
// accent and skin are not tested here, so a change to them shows only after the cache has been
// invalidated or rendered again.
void Face::paint(juce::Graphics& g)
{
    const float p = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Has to stay the same formula as in renderFaceCache; if the two rounded differently, the
    // widths would never match and every paint would render the cache.
    const int wantedWidth = juce::jmax(1, juce::roundToInt(static_cast<float>(getWidth()) * p));
    if (! cachedFace.isValid() || std::abs(cachedPixelScale - p) > 0.001f || cachedFace.getWidth() != wantedWidth)
        renderFaceCache(p);

    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    // Undoes the context's own scale so that one cached pixel lands on one physical pixel: at p =
    // 2 a face 380 wide has an image 760 wide, drawn at half size.
    if (! g.isClipEmpty())
        g.drawImageTransformed(cachedFace, juce::AffineTransform::scale(1.0f / p));

    // From here on coordinates are design units. The latency line is placed on the whole face, so
    // it has to be drawn before the body origin is added.
    g.addTransform(fit().transform());
    drawLatencyLine(g);
    g.addTransform(juce::AffineTransform::translation(layout.bodyOrigin()));
    drawFace(g, false);
}

// Repeats the transforms of paint on an image in physical pixels, so static and live parts line
// up.
void Face::renderFaceCache(float pixelScale)
{
    const int width = juce::jmax(1, juce::roundToInt(static_cast<float>(getWidth()) * pixelScale));
    const int height = juce::jmax(1, juce::roundToInt(static_cast<float>(getHeight()) * pixelScale));
    // The image has no alpha channel, so the ground colours below must cover all of it, the
    // corners outside the rounded body included.
    cachedFace = juce::Image(juce::Image::RGB, width, height, true);
    cachedPixelScale = pixelScale;
    ++cacheRenders;

    juce::Graphics g(cachedFace);
    g.addTransform(juce::AffineTransform::scale(pixelScale));
    g.fillAll(juce::Colour(cacheGround));
    g.addTransform(fit().transform());
    g.setColour(juce::Colour(canvasGround));
    g.fillRect(0.0f, 0.0f, layout.designWidth, layout.designHeight);
    // The union spans both arrow buttons and the box between them, x 54 to 284 and y 18 to 46, so
    // one well lies behind all three.
    drawPresetWell(g, layout.previousButton.getUnion(layout.presetBox).getUnion(layout.nextButton));
    g.addTransform(juce::AffineTransform::translation(layout.bodyOrigin()));
    drawFace(g, true);
}

void Face::drawFace(juce::Graphics& g, bool staticLayer)
{
    if (staticLayer)
        drawStaticLayer(g);
    else
        drawLiveLayer(g);
}

void Face::drawStaticLayer(juce::Graphics& g)
{
    const float W = layout.body.getWidth(), H = layout.body.getHeight(), R = layout.bodyRadius;
    const auto shape = bodyShape();
    // A skin that wants a photograph still gets the painted body when the image is not valid.
    const bool overPhoto = faceSkin.photo && photo.isValid();

    // Fills a plain rectangle, so it is called only while the clip is set to the body; otherwise
    // it would spill over the rounded corners.
    const auto topEdgeLight = [&]
    {
        g.setGradientFill(juce::ColourGradient(juce::Colour(0x2EFFFFFF), 0.0f, 0.0f, juce::Colour(0x00FFFFFF), 0.0f, 10.0f, false));
        g.fillRect(0.0f, 0.0f, W, 10.0f);
    };

    if (! overPhoto)
    {
        juce::ColourGradient body(juce::Colour(faceSkin.colours[0]), 0.0f, 0.0f, juce::Colour(faceSkin.colours[2]), W, H, false);
        body.addColour(0.55, juce::Colour(faceSkin.colours[1]));
        g.setGradientFill(body);
        g.fillPath(shape);

        juce::ColourGradient sheen(juce::Colour(0x1AFFFFFF), 0.0f, 0.0f, juce::Colour(0x00FFFFFF), 0.0f, 200.0f, false);
        sheen.addColour(0.18, juce::Colour(0x06FFFFFF));
        g.setGradientFill(sheen);
        g.fillRoundedRectangle(0.0f, 0.0f, W, 200.0f, R);

        {
            const juce::Graphics::ScopedSaveState clipped(g);
            g.reduceClipRegion(shape);
            g.setColour(juce::Colour(0x06FFFFFF));
            // Diagonal hatching from the bottom edge up to the right. Starting at -H makes the
            // first line end in the top left corner; with a body of 360 x 686 this draws 349
            // lines, and the clip cuts off what lies outside.
            for (float x = -H; x < W; x += 3.0f)
                g.drawLine(x, H, x + H, 0.0f, 1.0f);
            topEdgeLight();
        }
        g.setColour(juce::Colour(0x80000000));
        // The inset is half the line's thickness, which keeps the whole stroke inside the body.
        g.drawRoundedRectangle(0.75f, 0.75f, W - 1.5f, H - 1.5f, R, 1.5f);
    }
    else
    {
        {
            const juce::Graphics::ScopedSaveState clipped(g);
            g.reduceClipRegion(shape);
            // Fills the body without distorting the picture; whatever overhangs is cut off by the
            // clip.
            g.drawImageWithin(photo, 0, 0, juce::roundToInt(W), juce::roundToInt(H),
                              juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
            topEdgeLight();
        }
        g.setColour(juce::Colour(0xCC0B130D));
        g.drawRoundedRectangle(0.75f, 0.75f, W - 1.5f, H - 1.5f, R, 1.5f);
        g.setColour(juce::Colour(0x30C8FFE0));
        // The radius shrinks along with the inset, here and for the brass line below, so that the
        // nested outlines keep roughly even gaps at the corners.
        g.drawRoundedRectangle(2.0f, 2.0f, W - 4.0f, H - 4.0f, R - 1.5f, 0.8f);
        g.setColour(juce::Colour(brassLine).withAlpha(0.4f));
        g.drawRoundedRectangle(6.0f, 6.0f, W - 12.0f, H - 12.0f, R - 5.0f, 1.0f);
    }

    for (const auto& screw : layout.screws)
    {
        g.setColour(juce::Colour(brassLine));
        g.fillEllipse(circle(screw, 5.0f));
        g.setColour(withAlphaByte(brassHighlight, 0x8C));
        // The small highlight sits up and to the left of the centre, as on the lamps.
        g.fillEllipse(screw.x - 3.5f, screw.y - 4.0f, 4.0f, 3.0f);
    }

    // Over the photograph every engraving gets a soft shadow first.
    const auto engrave = [&](const juce::String& text, const juce::Font& font, juce::Colour colour, float x, float baseline, float tracking)
    {
        if (overPhoto)
            drawEngravedText(g, text, font, juce::Colour(photoTextShadow), x + 0.8f, baseline + 0.9f, tracking);
        drawEngravedText(g, text, font, colour, x, baseline, tracking);
    };

    const float cx = layout.title.x;
    engrave(strings::title, board::fonts::faceSerif(30.0f), juce::Colour(colours::ivoryInk), cx, layout.title.y, 3.0f);

    const auto ruleColour = plainAccent.colour(1);
    const float ruleLeft = cx - layout.ruleHalfLength, ruleRight = cx + layout.ruleHalfLength;
    // Two gradients meet at the centre in full colour and fade outwards; with the centre at 180
    // and a half length of 120 the rule runs from 60 to 300.
    g.setGradientFill(juce::ColourGradient(ruleColour.withAlpha(0.0f), ruleLeft, 0.0f, ruleColour, cx, 0.0f, false));
    g.fillRect(ruleLeft, layout.ruleY, cx - ruleLeft, 1.4f);
    g.setGradientFill(juce::ColourGradient(ruleColour, cx, 0.0f, ruleColour.withAlpha(0.0f), ruleRight, 0.0f, false));
    g.fillRect(cx, layout.ruleY, ruleRight - cx, 1.4f);

    engrave(strings::subtitle, sans(8.5f), plainAccent.colour(0).withAlpha(static_cast<juce::uint8>(0xD9)), cx,
            layout.subtitleBaseline, 1.9f);
    drawVersionLabel(g, juce::Colour(colours::ivoryInk), cx, layout.ruleY - 4.0f, 1.2f);

    const auto quiet = juce::Colour(colours::quietInk);
    // The baseline lies 11 below the knob: 436 + 64 + 11 = 511. The value readout in drawLiveLayer
    // starts at 514, just beneath it.
    for (size_t i = 0; i < layout.knobCentreX.size(); ++i)
        engrave(strings::knobLabels[i], sans(9.0f), quiet, layout.knobCentreX[i], layout.knobTop + layout.knobSize + 11.0f, 1.6f);
    engrave(strings::youLabel, sans(8.0f), quiet, layout.youLabel.x, layout.youLabel.y, 1.6f);
    engrave(strings::gateLabel, sans(8.0f), quiet, layout.gateLabel.x, layout.gateLabel.y, 1.6f);

    // These two captions follow the face's accent, whereas the rule and the subtitle use
    // plainAccent.
    const auto lit = accent.colour(0).withAlpha(static_cast<juce::uint8>(0xD9));
    engrave(strings::bypassLabel, sans(9.0f), lit, layout.engageSwitch.x, layout.bypassLabelBaseline, 2.0f);
    // The limit keeps the index inside the three mode labels, whatever the processor returns.
    const int mode = juce::jlimit(0, 2, processor.secondMode());
    // Relaxed order is enough because the flag is used alone and nothing else read here depends on
    // it. It only dims the mode caption.
    const bool mono = processor.engine.monoOutput.load(std::memory_order_relaxed);
    engrave(strings::modeLabels[static_cast<size_t>(mode)], sans(9.0f), mono ? withAlphaByte(colours::dimInk, 0x8C) : lit,
            layout.secondSwitch.x, layout.modeLabelBaseline, 2.0f);

    const auto makerFont = board::fonts::faceSerif(10.0f);
    const float h = makerFont.getHeight();
    // The badge is 17 high and starts 20 above a line at 0.69 of the font height, which leaves a
    // gap of 3 between the two.
    drawMakerBadge(g, { layout.makerName.x - 8.5f, layout.makerName.y - 0.69f * h - 20.0f, 17.0f, 17.0f });
    engrave(strings::makerName, makerFont, quiet, layout.makerName.x, layout.makerName.y, 3.2f);

    if (faceSkin.brand.isNotEmpty())
        engrave(faceSkin.brand, sans(7.0f), quiet.withAlpha(static_cast<juce::uint8>(0x8C)), layout.brandLine.x, layout.brandLine.y, 2.4f);
}

// Draws what can change without a new cache. The veil comes last so that it dims the badge,
// readouts and lamps along with the cached body below. The latency line lies outside the body
// shape's content and was drawn earlier by paint, and child components are painted after this and
// are not dimmed by it.
void Face::drawLiveLayer(juce::Graphics& g)
{
    drawBadge(g);

    const auto readoutFont = sans(9.0f);
    g.setFont(readoutFont);
    // The knob index also picks the centre and the parameter id, so the three arrays must keep the
    // same order.
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        const auto& knob = knobs[i];
        g.setColour(knob.isEnabled() ? accent.colour(0).withAlpha(0.85f) : juce::Colour(colours::dimInk).withAlpha(0.55f));
        // The box is 60 wide around the knob's centre: for the first knob it runs from 46 to 106.
        const juce::Rectangle<float> box(layout.knobCentreX[i] - 30.0f, layout.knobTop + layout.knobSize + 14.0f, 60.0f, 11.0f);
        g.drawText(knobReadout(knobIds[i], static_cast<float>(knob.getValue())), box, juce::Justification::centred, true);
    }

    const bool engaged = paramValue("engaged") > 0.5f;
    drawLamp(g, layout.engageLamp, engaged);
    drawLamp(g, layout.secondLamp, processor.secondMode() != 0);

    if (! engaged)
    {
        g.setColour(juce::Colour(bypassVeil));
        g.fillPath(bodyShape());
    }
}

void Face::drawLatencyLine(juce::Graphics& g)
{
    // The line is measured at height 7, but the fit decides the height actually used, so the
    // drawing font is made from its result.
    const auto fitted = fitLatencyLine(captureInfoLine(processor, info), sans(7.0f));
    const auto font = sans(fitted.fontHeight);
    // The line is fainter while no amp is loaded.
    const auto colour = withAlphaByte(colours::quietInk, info.ampLoaded ? 0xBF : 0x73);
    drawEngravedText(g, fitted.first, font, colour, fitted.centreX, fitted.baseline, fitted.tracking);
    if (fitted.resampled)
        drawEngravedText(g, strings::resampledMark, font, colour, fitted.centreX, fitted.resampledBaseline, fitted.tracking);
}

void Face::drawLamp(juce::Graphics& g, juce::Point<float> centre, bool lit)
{
    const float x = centre.x, y = centre.y;
    if (lit)
    {
        // The glow is drawn first, reaching 11 from the centre, so that the lamp body of radius
        // 4.5 covers its middle.
        g.setGradientFill(juce::ColourGradient(juce::Colour(lampLight), x, y, juce::Colour(lampGlowEdge), x + 11.0f, y, true));
        g.fillEllipse(circle(centre, 11.0f));
    }
    const auto c1 = juce::Colour(lit ? lampLight : lampDarkLight);
    const auto c2 = juce::Colour(lit ? lampAmber : lampDarkDeep);
    // The gradient's centre is moved up and left, which makes the lamp look lit from there.
    g.setGradientFill(juce::ColourGradient(c1, x - 1.5f, y - 1.5f, c2, x + 3.0f, y + 3.0f, true));
    g.fillEllipse(x - 4.5f, y - 4.5f, 9.0f, 9.0f);
    g.setColour(juce::Colours::white.withAlpha(lit ? 0.8f : 0.2f));
    g.fillEllipse(x - 2.2f, y - 2.2f, 2.2f, 2.2f);
}

void Face::drawBadge(juce::Graphics& g)
{
    const auto centre = layout.badgeCentre;
    const float badgeScale = layout.badgeScale;
    // Without a "mix" parameter m is 0, which leaves the rings at full size.
    const float m = processor.parameters.getRawParameterValue("mix") != nullptr ? juce::jlimit(0.0f, 1.0f, paramValue("mix")) : 0.0f;
    // Mix shrinks the rings by up to 14 percent: m = 0 gives 1, m = 0.5 gives 0.93 and m = 1 gives
    // 0.86.
    const float k = (1.0f - m) * 0.14f + 0.86f;
    const bool loaded = info.ampLoaded;
    const bool engaged = paramValue("engaged") > 0.5f;

    // Restores the transform on return, so the badge's scale does not reach the readouts and lamps
    // drawn next.
    const juce::Graphics::ScopedSaveState saved(g);
    if (badgeScale != 1.0f)
        g.addTransform(juce::AffineTransform::scale(badgeScale, badgeScale, centre.x, centre.y));
    drawRipples(g, centre, k, loaded, engaged);
}

// Draws three resting rings, then, for a loaded capture, the moving ripples and the centre dot. k
// scales the rings but not the dot. The moving ripples need the pedal to be engaged; the dot and
// its glow do not.
void Face::drawRipples(juce::Graphics& g, juce::Point<float> c, float k, bool loaded, bool engaged)
{
    for (int i = 0; i < 3; ++i)
    {
        // t takes 0, 0.5 and 1, which at k = 1 gives half-widths of 26, 55 and 84 and half-heights
        // of 7, 14.5 and 22. The outer rings are fainter.
        const float t = static_cast<float>(i) / 2.0f;
        g.setColour(loaded ? accent.colour(1).withAlpha(0.3f - 0.07f * t) : juce::Colour(colours::dimInk).withAlpha(0.085f));
        drawEllipseAround(g, c, (58.0f * t + 26.0f) * k, (15.0f * t + 7.0f) * k, 1.0f);
    }
    if (! loaded)
        return;

    const bool overPhoto = faceSkin.photo && photo.isValid();
    if (engaged)
    {
        for (const auto& ripple : ripples)
        {
            const float a = ripple.age;
            // Ripples of age 1 or more are finished, and the negated test skips a NaN age as well.
            if (! (a < 1.0f))
                continue;
            // e rises quickly and then levels off, so a ripple starts fast and slows down. At age
            // 0.5 u is 0.5 and e is 0.875, which at k = 1 gives a half-width of 145.25 out of a
            // final 164.
            const float u = 1.0f - a, e = 1.0f - u * u * u;
            const float rx = (150.0f * e + 14.0f) * k, ry = (30.0f * e + 5.0f) * k;
            // The strength falls with the square of the remaining life: at age 0.5 a quarter of
            // the starting value is left.
            const float amp = 1.15f * u * u * ripple.strength;
            if (overPhoto)
            {
                // A wider dark ring, shifted down a little, goes underneath so that the light
                // lines stand out against the photograph.
                g.setColour(juce::Colour(rippleShadow).withAlpha(juce::jmin(0.45f * amp, 0.5f)));
                g.drawEllipse(c.x - rx, c.y - ry + 0.8f, 2.0f * rx, 2.0f * ry, 3.2f);
            }
            for (int j = -1; j <= 1; ++j)
            {
                // Each ripple is three lines that drift apart as it ages: the outer two are 0.4
                // from the middle one at age 0 and nearly 5.6 at the end. Vertically they move
                // only 0.22 of that, in keeping with the flat ellipse.
                const float o = static_cast<float>(j) * (5.2f * a + 0.4f);
                const float Rx = rx + o, Ry = ry + 0.22f * o;
                // Keeps the inner line from being drawn with a tiny or negative radius.
                if (Rx > 1.0f && Ry > 0.5f)
                {
                    g.setColour(accent.colour(0).withAlpha(juce::jmin(amp * (j == 0 ? 0.55f : 0.28f), 0.9f)));
                    drawEllipseAround(g, c, Rx, Ry, 1.2f);
                }
            }
        }
    }

    // The glow follows the strongest young ripple rather than the sum, so overlapping ripples do
    // not add up. At strength 1 it is 1 at age 0, 0.6 at age 0.1 and gone at 0.25.
    float glow = 0.0f;
    for (const auto& ripple : ripples)
        if (ripple.age < 0.25f)
            glow = juce::jmax(glow, (1.0f - 4.0f * ripple.age) * ripple.strength);
    if (glow > 0.02f)
    {
        g.setGradientFill(juce::ColourGradient(juce::Colour(lampLight).withAlpha(0.8f * glow), c.x, c.y, juce::Colour(lampGlowEdge),
                                               c.x, c.y + 9.0f, true));
        g.fillEllipse(circle(c, 9.0f));
    }
    // At rest the dot is amber with radius 2 and alpha 0.65; at full glow it is the light lamp
    // colour with radius 3.6 and alpha 1.
    const auto dot = juce::Colour(lampAmber).interpolatedWith(juce::Colour(lampLight), glow);
    g.setColour(dot.withAlpha(0.65f + 0.35f * glow));
    g.fillEllipse(circle(c, 2.0f + 1.6f * glow));
}
} // namespace galdris_ui
