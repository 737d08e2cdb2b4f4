/*
 * Paints textures pixel by pixel and hardware as layered vector shapes, and hands them out as file
 * names paired with drawing functions. Nothing is drawn while the list is built; the work happens
 * when a caller invokes draw. The textures take their variation from hash2, mostly through
 * valueNoise, with fixed seeds, while the scattered stars use Sequence. The drawing functions for
 * pedals and plates refer to entries of kEngineSpecs, so that table has to outlive the list.
 */
#include "tools/artgen/Pictures.h"

#include "board/EngineSpec.h"
#include "board_ui/look/Fonts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace artgen
{
namespace
{
using board::fonts::Kind;

constexpr float kPi = juce::MathConstants<float>::pi;

// Integer hash of a lattice point: the only source of randomness, so runs repeat exactly.
float hash2(int x, int y, std::uint32_t seed)
{
    // The casts make negative coordinates wrap to large unsigned values, so the products are well
    // defined on both sides of zero. Multiplication binds before the exclusive or, so each input
    // is scaled on its own and then combined.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8DA6B343u ^ static_cast<std::uint32_t>(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    // Keeps 24 bits, which a float holds exactly, so the result runs from 0 to just under 1
    // (16777215 / 16777216 at most).
    return static_cast<float>(h & 0xFFFFFFu) / static_cast<float>(0x1000000);
}

// Eases t with zero slope at 0 and 1, so neighbouring noise cells meet without a visible crease;
// 0.25 becomes about 0.156 and 0.5 stays 0.5.
float smooth(float t) { return t * t * (3.0f - 2.0f * t); }

// Smooth value noise in 0..1.
float valueNoise(float x, float y, std::uint32_t seed)
{
    // A plain cast truncates towards zero and would fold the cells either side of zero into one;
    // floor keeps the fraction in 0..1 for negative positions as well.
    const int ix = static_cast<int>(std::floor(x));
    const int iy = static_cast<int>(std::floor(y));
    const float fx = smooth(x - static_cast<float>(ix));
    const float fy = smooth(y - static_cast<float>(iy));
    const float a = hash2(ix, iy, seed), b = hash2(ix + 1, iy, seed);
    const float c = hash2(ix, iy + 1, seed), d = hash2(ix + 1, iy + 1, seed);
    // Blends along x on the upper and lower lattice rows, then between the two results along y.
    // Adjacent cells share their corner hashes, which is what keeps the noise continuous.
    return juce::jmap(fy, juce::jmap(fx, a, b), juce::jmap(fx, c, d));
}

// A small deterministic generator for scattered shapes.
struct Sequence
{
    // The starting value fixes the whole series, so the same seed and the same order of next()
    // calls give the same shapes.
    std::uint32_t state;
    float next()
    {
        // Relies on unsigned wrap-around. The low 8 bits are dropped because they cycle quickly in
        // a generator of this kind; the remaining 24 give a value from 0 to just under 1.
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / static_cast<float>(1 << 24);
    }
};

juce::uint8 toByte(float v) { return static_cast<juce::uint8>(juce::jlimit(0.0f, 255.0f, std::round(v))); }

juce::Colour mix(juce::Colour a, juce::Colour b, float t) { return a.interpolatedWith(b, t); }

// Letter-spaced text centred on x with its baseline at y.
void drawTracked(juce::Graphics& g, const juce::String& text, juce::Font font, float tracking, float centreX, float baseline)
{
    float total = 0.0f;
    for (auto c : text)
        total += font.getStringWidthFloat(juce::String::charToString(c)) + tracking;
    // The loop adds a gap after the last letter too. Without taking it off again, the text would
    // sit half a gap left of centreX.
    total -= tracking;
    g.setFont(font);
    float x = centreX - total / 2.0f;
    for (auto c : text)
    {
        const auto glyph = juce::String::charToString(c);
        // Only the drawn position is rounded; x keeps its fraction, so rounding errors do not add
        // up along the word.
        g.drawSingleLineText(glyph, juce::roundToInt(x), juce::roundToInt(baseline));
        x += font.getStringWidthFloat(glyph) + tracking;
    }
}

// A soft shadow under a shape: a few widening, faint copies.
void softShadow(juce::Graphics& g, const juce::Path& shape, juce::Point<float> offset, float spread, float alpha)
{
    // Goes from the widest copy to the narrowest, so the edge lies under one faint layer and the
    // middle under six. The layers do not add up linearly: an alpha of 0.55 builds to about 0.44
    // in the middle.
    for (int i = 6; i >= 1; --i)
    {
        const float grow = spread * static_cast<float>(i) / 6.0f;
        juce::Path copy(shape);
        const auto bounds = copy.getBounds();
        // Scales about the shape's own centre, so it grows by grow on each side before the offset
        // moves it. The shape needs a width and height above zero, because both are divisors here.
        copy.applyTransform(juce::AffineTransform::scale((bounds.getWidth() + 2 * grow) / bounds.getWidth(),
                                                         (bounds.getHeight() + 2 * grow) / bounds.getHeight(),
                                                         bounds.getCentreX(), bounds.getCentreY())
                                .translated(offset.x, offset.y));
        g.setColour(juce::Colours::black.withAlpha(alpha / 6.0f));
        g.fillPath(copy);
    }
}

// ---------------------------------------------------------------------------------------
// Cork: granules with darker seams and pits, near 0xFF8A5A2C on average.
juce::Image drawCork()
{
    const int width = 1216, height = 832;
    juce::Image image(juce::Image::RGB, width, height, false);
    juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
    // Granule size in pixels: the 1216 pixel width spans about 243 cells.
    const float cell = 5.0f;

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const float px = static_cast<float>(x) / cell, py = static_cast<float>(y) / cell;
            const int cx = static_cast<int>(std::floor(px)), cy = static_cast<int>(std::floor(py));
            // The starting 9 is above any distance the search can meet, which stays under 3 cells,
            // so the first seed point always replaces nearest.
            float nearest = 9.0f, second = 9.0f, granule = 0.0f;
            // Each cell holds one seed point, displaced by its hash. The pixel's own cell and its
            // eight neighbours are searched, because the closest point often lies across a cell
            // border.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    const int gx = cx + dx, gy = cy + dy;
                    const float sx = static_cast<float>(gx) + hash2(gx, gy, 1), sy = static_cast<float>(gy) + hash2(gx, gy, 2);
                    const float d = std::hypot(px - sx, py - sy);
                    if (d < nearest)
                    {
                        // The old nearest moves down to second before it is overwritten; in the
                        // other order both would hold the same distance and every pixel would
                        // count as a seam.
                        second = nearest;
                        nearest = d;
                        granule = hash2(gx, gy, 3) * 2.0f - 1.0f;
                    }
                    else if (d < second)
                        second = d;
                }
            // Equal distances to two seed points mean a granule border. The seam is 1 there and
            // fades to 0 at a difference of 0.22 cells; a difference of 0.11 gives 0.5.
            const float seam = juce::jlimit(0.0f, 1.0f, 1.0f - (second - nearest) / 0.22f);
            const float fine = valueNoise(static_cast<float>(x) / 1.7f, static_cast<float>(y) / 1.7f, 4) * 2.0f - 1.0f;
            const float broad = valueNoise(static_cast<float>(x) / 90.0f, static_cast<float>(y) / 90.0f, 5) * 2.0f - 1.0f;
            // Only the lowest fine noise makes a pit: at fine = -0.8 the pit is 0.4, which takes
            // 0.14 off k.
            const float pit = std::max(0.0f, -fine - 0.55f) * 1.6f;
            const float k = 1.06f + 0.13f * granule + 0.12f * fine + 0.07f * broad - 0.18f * seam - 0.35f * pit;
            // Green and blue change faster than red, so dark spots turn redder instead of just
            // dimmer. k = 1 gives 138, 90, 44 and k = 0.8 gives 110, 71, 34.
            pixels.setPixelColour(x, y, juce::Colour(toByte(138.0f * k), toByte(90.0f * (k * 1.03f - 0.03f)), toByte(44.0f * (k * 1.08f - 0.08f))));
        }
    }
    return image;
}

// ---------------------------------------------------------------------------------------
// Pedal faces: the pedal's colours in a brushed gradient with a quiet motif of its effect,
// strongest at the edges where the tile draws nothing.
void drawMotif(juce::Graphics& g, const juce::String& id, juce::Colour ink, float w, float h)
{
    g.setColour(ink);
    // The id selects the pattern, and an id not named in this chain gets the scattered stars of
    // the last branch.
    if (id == "ravolt")
    {
        // Each line leans right by h over its height, so the row has to start at -h; from 0 the
        // upper left corner would stay bare.
        for (float x = -h; x < w; x += 26.0f)
            g.drawLine(x, h, x + h, 0.0f, 3.0f);
    }
    else if (id == "dorne")
    {
        // The circles share a centre near the bottom edge. The farthest corner is about 985 pixels
        // away on a 576 by 1024 face, so radii up to 1200 cover it all.
        for (float r = 40.0f; r < 1200.0f; r += 34.0f)
            g.drawEllipse(w / 2 - r, h * 0.92f - r, 2 * r, 2 * r, 4.0f);
    }
    else if (id == "lumiska")
    {
        for (float y0 = 30.0f; y0 < h; y0 += 48.0f)
        {
            juce::Path wave;
            wave.startNewSubPath(0.0f, y0);
            // Two full periods across the width; the y0 / 90 term shifts the phase from row to row
            // so that the waves do not line up.
            for (float x = 0.0f; x <= w; x += 4.0f)
                wave.lineTo(x, y0 + 12.0f * std::sin(x / w * 4.0f * kPi + y0 / 90.0f));
            g.strokePath(wave, juce::PathStrokeType(3.0f));
        }
    }
    else if (id == "tolva")
    {
        for (int i = 0; i < 14; ++i)
        {
            const float t = static_cast<float>(i) * 40.0f;
            juce::Path sweep;
            sweep.startNewSubPath(-40.0f, h * 0.15f + t);
            // The two control points move with t at different rates, 1.4 and 0.5, so the curves
            // change shape down the face and are not plain copies.
            sweep.cubicTo(w * 0.3f, h * 0.05f + t * 1.4f, w * 0.7f, h * 0.6f + t * 0.5f, w + 40.0f, h * 0.35f + t);
            g.strokePath(sweep, juce::PathStrokeType(5.0f));
        }
    }
    else if (id == "nisk")
    {
        for (int row = 0; row * 34.0f < h + 34.0f; ++row)
            for (int col = 0; col * 40.0f < w + 40.0f; ++col)
            {
                // Odd rows move by half the 40 pixel spacing, which staggers the dots.
                const float x = static_cast<float>(col) * 40.0f + ((row % 2) != 0 ? 20.0f : 0.0f);
                const float y = static_cast<float>(row) * 34.0f;
                g.fillEllipse(x - 5.0f, y - 5.0f, 10.0f, 10.0f);
            }
    }
    else if (id == "fremola")
    {
        for (float y0 = 40.0f; y0 < h; y0 += 96.0f)
        {
            juce::Path square;
            square.startNewSubPath(0.0f, y0);
            bool up = true;
            // Runs one step past the width so that the wave leaves the picture before it ends.
            // Each half cycle is 48 pixels, giving the same 96 pixel period as the sine drawn
            // below it.
            for (float x = 0.0f; x <= w + 48.0f; x += 48.0f, up = ! up)
            {
                square.lineTo(x, up ? y0 - 14.0f : y0 + 14.0f);
                square.lineTo(x + 48.0f, up ? y0 - 14.0f : y0 + 14.0f);
            }
            g.strokePath(square, juce::PathStrokeType(3.0f));
            juce::Path sine;
            sine.startNewSubPath(0.0f, y0 + 48.0f);
            for (float x = 0.0f; x <= w; x += 4.0f)
                sine.lineTo(x, y0 + 48.0f + 14.0f * std::sin(x / 96.0f * 2.0f * kPi));
            g.strokePath(sine, juce::PathStrokeType(3.0f));
        }
    }
    else if (id == "quen")
    {
        for (int i = 0; i < 9; ++i)
        {
            const float r = 60.0f + static_cast<float>(i) * 46.0f;
            // Scales the ink's own alpha, from all of it on the first ring down to 0.28 of it on
            // the ninth, so the caller's faintness is kept.
            g.setColour(ink.withMultipliedAlpha(1.0f - static_cast<float>(i) * 0.09f));
            g.drawEllipse(w * 0.1f + static_cast<float>(i) * 30.0f - r, h * 0.82f - r, 2 * r, 2 * r, 4.0f);
        }
    }
    else
    {
        Sequence sequence { 0x5E1Au };
        for (int i = 0; i < 140; ++i)
        {
            // Each declarator is evaluated in turn, so the draws reach x, y and size in a fixed
            // order; as arguments of one call their order could vary between compilers. Sizes run
            // from 3 up to 12.
            const float x = sequence.next() * w, y = sequence.next() * h, s = 3.0f + sequence.next() * 9.0f;
            juce::Path star;
            star.addStar({ x, y }, 4, s * 0.25f, s, sequence.next() * kPi);
            g.fillPath(star);
        }
    }
}

juce::Image drawPedal(const EngineSpec& spec)
{
    const int width = 576, height = 1024;
    // Entries 0 to 2 are used from top to bottom; entry 3 is the light tone for highlights, enamel
    // and the motif on dark faces.
    const auto top = juce::Colour(spec.colours[0]), middle = juce::Colour(spec.colours[1]), bottom = juce::Colour(spec.colours[2]);
    const auto light = juce::Colour(spec.colours[3]);
    const auto cream = juce::Colour(0xFFEFE3C8);

    // Light faces are enamel over the pedal's colour; dark faces the colour itself.
    const auto c0 = spec.lightFace ? mix(light, cream, 0.72f) : mix(top, light, 0.25f);
    const auto c1 = spec.lightFace ? mix(light, cream, 0.62f) : middle;
    const auto c2 = spec.lightFace ? mix(middle, cream, 0.55f) : bottom;

    juce::Image image(juce::Image::RGB, width, height, false);
    {
        // The inner scope ends the direct pixel access before a Graphics is opened on the same
        // image further down.
        juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
        // Hashing the id gives each face its own brushing that stays the same from run to run.
        const auto seed = static_cast<std::uint32_t>(juce::String(spec.id).hashCode());
        for (int y = 0; y < height; ++y)
        {
            // Dividing by height - 1 lets the last row reach exactly 1 and so the full bottom
            // colour.
            const float t = static_cast<float>(y) / static_cast<float>(height - 1);
            const auto base = t < 0.5f ? mix(c0, c1, t / 0.5f) : mix(c1, c2, (t - 0.5f) / 0.5f);
            for (int x = 0; x < width; ++x)
            {
                // Brushed: long along x, fine across y.
                const float streak = valueNoise(static_cast<float>(x) / 60.0f, static_cast<float>(y) / 1.3f, seed) * 2.0f - 1.0f;
                const float grain = hash2(x, y, seed + 7) * 2.0f - 1.0f;
                // Streak and grain each lie in -1..1, so the brightness stays within about 4.7
                // percent of the base colour.
                const float k = 1.0f + 0.035f * streak + 0.012f * grain;
                pixels.setPixelColour(x, y, juce::Colour(toByte(base.getFloatRed() * 255.0f * k), toByte(base.getFloatGreen() * 255.0f * k),
                                                         toByte(base.getFloatBlue() * 255.0f * k)));
            }
        }
    }

    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // The motif goes on a transparent layer of its own first, so that its strength can be weighted
    // per pixel before it reaches the face.
    juce::Image motif(juce::Image::ARGB, width, height, true);
    {
        juce::Graphics layer(motif);
        drawMotif(layer, spec.id, spec.lightFace ? bottom.withAlpha(0.2f) : light.withAlpha(0.24f), w, h);
    }
    {
        // The motif is fullest at the sides and faint where the tile letters and places its
        // knobs, plate and footswitch, so nothing it draws has to fight the pattern.
        juce::Image::BitmapData face(image, juce::Image::BitmapData::readWrite);
        const juce::Image::BitmapData layer(motif, juce::Image::BitmapData::readOnly);
        const auto band = [](float y, float from, float to) {
            // Gives 1 inside the band, 0.5 on its border and 0 outside, with a ramp 8 pixels to
            // each side, so the motif fades without a hard line.
            return juce::jlimit(0.0f, 1.0f, std::min(y - from, to - y) / 16.0f + 0.5f);
        };
        for (int y = 0; y < height; ++y)
        {
            const float fy = static_cast<float>(y);
            const float text = std::max({ band(fy, 24.0f, 165.0f), band(fy, 405.0f, 445.0f), band(fy, 960.0f, 1015.0f) });
            for (int x = 0; x < width; ++x)
            {
                const auto stroke = layer.getPixelColour(x, y);
                if (stroke.getAlpha() == 0)
                    continue;
                // 0 up to 110 pixels from the middle and 1 from 260 pixels on. At x = 100 the
                // distance is 188, which gives 0.52.
                const float side = juce::jlimit(0.0f, 1.0f, (std::abs(static_cast<float>(x) - w / 2.0f) - 110.0f) / 150.0f);
                // The weight is 1 at the sides outside the text bands and falls to 0.075 (0.3
                // times 0.25) in the middle of one, so the motif thins but does not vanish.
                const float weight = (0.3f + 0.7f * side) * (1.0f - 0.75f * text);
                // The stroke's alpha is already in the blend amount, so the colour itself is made
                // opaque; otherwise the alpha would count twice.
                face.setPixelColour(x, y, face.getPixelColour(x, y).interpolatedWith(stroke.withAlpha(1.0f), stroke.getFloatAlpha() * weight));
            }
        }
    }

    juce::Graphics g(image);

    // Vignette towards the edges, and a highlight across the top.
    g.setGradientFill(juce::ColourGradient(juce::Colours::transparentBlack, w / 2, h * 0.45f, juce::Colours::black.withAlpha(0.38f), 0.0f, -h * 0.1f, true));
    g.fillRect(image.getBounds());
    // The highlight fades out a quarter of the way down, at 256 pixels. It goes on after the
    // vignette, so it also lifts the darkened upper corners.
    g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(0.14f), 0.0f, 0.0f, juce::Colours::transparentWhite, 0.0f, h * 0.25f, false));
    g.fillRect(image.getBounds());
    return image;
}

// ---------------------------------------------------------------------------------------
// Nameplates: an enamel plate in a brass frame with four screws, transparent outside.
juce::Image drawPlate(const EngineSpec& spec)
{
    const int width = 779, height = 499;
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    // The margin leaves room for the shadow: the plate ends at 473 and the shadow reaches 17
    // further, to 490 of 499. The horizontal centre, 389.5, is repeated as the label's centre
    // below.
    const juce::Rectangle<float> plate(22.0f, 18.0f, 735.0f, 455.0f);

    juce::Path outline;
    outline.addRoundedRectangle(plate, 34.0f);
    softShadow(g, outline, { 0.0f, 9.0f }, 8.0f, 0.55f);

    g.setGradientFill(juce::ColourGradient(juce::Colour(0xFFE9C77A), 0.0f, plate.getY(), juce::Colour(0xFF7A5A22), 0.0f, plate.getBottom(), false));
    g.fillPath(outline);

    // Everything inside is placed relative to this rectangle, which leaves 16 pixels of brass as
    // the frame.
    const auto enamel = plate.reduced(16.0f);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xFFF3EAD6), 0.0f, enamel.getY(), juce::Colour(0xFFE2D6BD), 0.0f, enamel.getBottom(), false));
    g.fillRoundedRectangle(enamel, 22.0f);
    g.setColour(juce::Colour(0xFF8A6A2E));
    g.drawRoundedRectangle(enamel, 22.0f, 2.5f);
    g.setColour(juce::Colour(0xFFC3B590));
    g.drawRoundedRectangle(enamel.reduced(14.0f), 14.0f, 2.0f);

    // Screws in the frame's corners.
    for (auto centre : { juce::Point<float>(62, 58), juce::Point<float>(717, 58), juce::Point<float>(62, 433), juce::Point<float>(717, 433) })
    {
        // The radial gradient starts up and left of the screw's centre, so the light seems to come
        // from there, as on the knob, dome and nails.
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xFFF8F0DC), centre.x - 6, centre.y - 7, juce::Colour(0xFF6E5526), centre.x + 8, centre.y + 10, true));
        g.fillEllipse(centre.x - 13, centre.y - 13, 26, 26);
        g.setColour(juce::Colour(0xFF4C3A16));
        g.drawEllipse(centre.x - 13, centre.y - 13, 26, 26, 1.5f);
        g.drawLine(centre.x - 8, centre.y + 5, centre.x + 8, centre.y - 5, 3.0f);
    }

    // The name, fitted to the plate's width.
    auto nameFont = board::fonts::dejaVu(Kind::serif, 150.0f, juce::Font::italic);
    const float room = 560.0f;
    const float nameWidth = nameFont.getStringWidthFloat(spec.displayName);
    // Text width grows in step with height, so one division fits a long name: 700 pixels wide at
    // 150 becomes 120 high and 560 wide. Shorter names keep the full size.
    if (nameWidth > room)
        nameFont.setHeight(150.0f * room / nameWidth);
    g.setColour(juce::Colour(0x5CFFFFFF));
    g.setFont(nameFont);
    // The pale copy sits 2.5 pixels lower and is drawn first, so it shows only as a light lower
    // edge under the dark letters. Both calls need the same rectangle apart from that shift.
    g.drawText(spec.displayName, juce::Rectangle<float>(60.0f, 64.0f, 659.0f, 234.0f).translated(0.0f, 2.5f), juce::Justification::centred, false);
    g.setColour(juce::Colour(0xFF26332E));
    g.drawText(spec.displayName, juce::Rectangle<float>(60.0f, 64.0f, 659.0f, 234.0f), juce::Justification::centred, false);

    g.setColour(juce::Colour(0xFF6A6252));
    drawTracked(g, spec.kindLabel, board::fonts::dejaVu(Kind::sans, 32.0f), 12.0f, 389.5f, 352.0f);
    g.setColour(juce::Colour(0xFFC3B590));
    g.drawLine(290.0f, 386.0f, 489.0f, 386.0f, 2.4f);
    return image;
}

// ---------------------------------------------------------------------------------------
// Knob base: a knurled brass skirt and a smooth cap; the widget adds ticks and pointer.
juce::Image drawKnob()
{
    const float size = 348.0f, c = size / 2;
    juce::Image image(juce::Image::ARGB, 348, 348, true);
    juce::Graphics g(image);

    juce::Path skirt;
    // A radius of 150 leaves 24 pixels to the image edge, enough for the shadow's 10 of spread
    // plus 10 of offset.
    skirt.addEllipse(c - 150, c - 150, 300, 300);
    softShadow(g, skirt, { 0.0f, 10.0f }, 10.0f, 0.7f);

    g.setGradientFill(juce::ColourGradient(juce::Colour(0xFFD9B567), c - 80, c - 120, juce::Colour(0xFF5A4216), c + 90, c + 140, false));
    g.fillPath(skirt);
    // Knurling: 60 ridges round the skirt.
    for (int i = 0; i < 60; ++i)
    {
        // With sine for x and minus cosine for y, the angle runs clockwise from the top: ridge 15
        // points right and ridge 30 points down.
        const float a = static_cast<float>(i) / 60.0f * 2.0f * kPi;
        const float shade = 0.5f + 0.5f * std::cos(a + 2.3f);
        // The ridge alpha swings between 0.35 and 0.60 round the skirt, so the knurling seems lit
        // from one side; ridge 38 comes out faintest.
        g.setColour(juce::Colour(0xFF2E220C).withAlpha(0.35f + 0.25f * (1.0f - shade)));
        g.drawLine(c + 136 * std::sin(a), c - 136 * std::cos(a), c + 149 * std::sin(a), c - 149 * std::cos(a), 3.2f);
    }
    g.setColour(juce::Colour(0xFF3A2B10));
    g.drawEllipse(c - 150, c - 150, 300, 300, 2.0f);

    // The cap.
    juce::ColourGradient cap(juce::Colour(0xFFF7E2A6), c - 52, c - 64, juce::Colour(0xFF6F5320), c + 76, c + 132, true);
    cap.addColour(0.5, juce::Colour(0xFFC39B46));
    g.setGradientFill(cap);
    g.fillEllipse(c - 130, c - 130, 260, 260);
    g.setColour(juce::Colour(0xFF4C3A16));
    g.drawEllipse(c - 130, c - 130, 260, 260, 2.4f);
    // Turned rings on the cap's face, faint.
    for (float r = 30.0f; r < 100.0f; r += 9.0f)
    {
        g.setColour(juce::Colour(0x14FFFFFF));
        g.drawEllipse(c - r, c - r, 2 * r, 2 * r, 1.2f);
    }
    g.setColour(juce::Colour(0x26FFFFFF));
    g.fillEllipse(c - 80, c - 110, 110, 70);
    return image;
}

// Footswitch base: a steel hex nut and washer round a chrome dome.
juce::Image drawFoot()
{
    const float c = 165.0f;
    juce::Image image(juce::Image::ARGB, 330, 330, true);
    juce::Graphics g(image);

    juce::Path nut;
    // The sixth of pi turns the hexagon so that a flat side, not a corner, faces up.
    nut.addPolygon({ c, c }, 6, 146.0f, kPi / 6.0f);
    softShadow(g, nut, { 0.0f, 10.0f }, 9.0f, 0.7f);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xFFE6E9EB), c - 90, c - 120, juce::Colour(0xFF3E4246), c + 100, c + 130, false));
    g.fillPath(nut);
    g.setColour(juce::Colour(0xFF1E2124));
    g.strokePath(nut, juce::PathStrokeType(2.5f));

    // Dark at the top and light at the bottom, the reverse of the nut's shading, which makes the
    // washer look sunk into it.
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xFF5A5F63), c, c - 110, juce::Colour(0xFFD5D9DC), c, c + 110, false));
    g.fillEllipse(c - 108, c - 108, 216, 216);
    g.setColour(juce::Colour(0xFF24272A));
    g.drawEllipse(c - 108, c - 108, 216, 216, 2.0f);

    juce::ColourGradient dome(juce::Colour(0xFFFDFDFD), c - 26, c - 36, juce::Colour(0xFF5A5F63), c + 40, c + 80, true);
    dome.addColour(0.55, juce::Colour(0xFFB9BEC2));
    g.setGradientFill(dome);
    g.fillEllipse(c - 75, c - 75, 150, 150);
    g.setColour(juce::Colour(0xFF303438));
    g.drawEllipse(c - 75, c - 75, 150, 150, 2.0f);
    g.setColour(juce::Colour(0x99FFFFFF));
    g.fillEllipse(c - 44, c - 52, 40, 28);
    return image;
}

// Nails: brass tack heads; each corner's head is turned differently so they do not repeat.
juce::Image drawNail(int index)
{
    const float c = 66.0f;
    juce::Image image(juce::Image::ARGB, 132, 132, true);
    juce::Graphics g(image);
    juce::Path head;
    head.addEllipse(c - 46, c - 46, 92, 92);
    softShadow(g, head, { 3.0f, 7.0f }, 6.0f, 0.75f);

    juce::ColourGradient brass(juce::Colour(0xFFFBE7AE), c - 18, c - 22, juce::Colour(0xFF5E4419), c + 30, c + 44, true);
    brass.addColour(0.5, juce::Colour(0xFFC39B46));
    g.setGradientFill(brass);
    g.fillPath(head);
    g.setColour(juce::Colour(0xFF3E2E10));
    g.strokePath(head, juce::PathStrokeType(2.0f));

    // A cross looks the same after a quarter turn, so what counts is the angle within that range.
    // Indices 0 to 3 give about 0.30, 1.13, 0.39 and 1.22 radians, all different.
    const float angle = 0.3f + static_cast<float>(index) * 0.83f;
    g.setColour(juce::Colour(0x8C3E2E10));
    for (int arm = 0; arm < 2; ++arm)
    {
        const float a = angle + static_cast<float>(arm) * kPi / 2.0f;
        g.drawLine(c - 24 * std::cos(a), c - 24 * std::sin(a), c + 24 * std::cos(a), c + 24 * std::sin(a), 4.0f);
    }
    g.setColour(juce::Colour(0x66FFFFFF));
    g.fillEllipse(c - 28, c - 32, 26, 16);
    return image;
}

// Returns a reference into kEngineSpecs, which the plate closures keep. An id that is not in the
// table yields the first entry instead of an error, so such a plate would carry the first entry's
// name and label.
const EngineSpec& specById(const char* id)
{
    for (const auto& spec : kEngineSpecs)
        if (juce::String(spec.id) == id)
            return spec;
    return kEngineSpecs[0];
}
} // namespace

std::vector<Picture> allPictures()
{
    std::vector<Picture> pictures;
    for (const auto& spec : kEngineSpecs)
        pictures.push_back({ juce::String(spec.id) + ".png", [&spec] { return drawPedal(spec); } });
    pictures.push_back({ "cork-dark-landscape.png", drawCork });
    pictures.push_back({ "knob.png", drawKnob });
    pictures.push_back({ "foot.png", drawFoot });
    // The index is captured by value, because the counter is gone by the time draw is called.
    for (int i = 0; i < 4; ++i)
        pictures.push_back({ "nail_" + juce::String(i) + ".png", [i] { return drawNail(i); } });
    // The plates follow the order written here, whatever order the table has, so the list's order
    // depends on both.
    for (const char* id : { "selm", "dorne", "quen", "tolva", "fremola", "ravolt", "nisk", "lumiska" })
    {
        const auto& spec = specById(id);
        pictures.push_back({ "plate_" + juce::String(id) + ".png", [&spec] { return drawPlate(spec); } });
    }
    return pictures;
}

juce::Image drawFacePhoto()
{
    constexpr int width = 1080, height = 2058;
    juce::Image image(juce::Image::RGB, width, height, false);
    juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
    const juce::Colour top(0xFF1A2D23), middle(0xFF112219), bottom(0xFF08150F);
    for (int y = 0; y < height; ++y)
    {
        const float v = static_cast<float>(y) / static_cast<float>(height - 1);
        // The middle colour sits at 55 percent of the height, and each part is rescaled to 0..1 so
        // that the two blends meet there without a step.
        const auto base = v < 0.55f ? mix(top, middle, v / 0.55f) : mix(middle, bottom, (v - 0.55f) / 0.45f);
        for (int x = 0; x < width; ++x)
        {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            // Broad mottling, a fine grain and faint vertical brushing, like a powder-coated plate.
            const float mottle = valueNoise(fx / 180.0f, fy / 180.0f, 11u) - 0.5f;
            const float grain = hash2(x, y, 23u) - 0.5f;
            // Noise cells 3 pixels wide and 90 high stretch into vertical streaks.
            const float brush = valueNoise(fx / 3.0f, fy / 90.0f, 37u) - 0.5f;
            // Each term is centred on zero and reaches at most half its factor, so light stays
            // within 0.84 to 1.16 and the overall tone is kept.
            const float light = 1.0f + 0.16f * mottle + 0.10f * grain + 0.06f * brush;
            // One factor for all three channels changes the brightness and keeps the hue, apart
            // from rounding.
            pixels.setPixelColour(x, y, juce::Colour(toByte(base.getRed() * light), toByte(base.getGreen() * light),
                                                     toByte(base.getBlue() * light)));
        }
    }
    return image;
}
} // namespace artgen
