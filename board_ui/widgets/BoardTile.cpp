/*
 * Draws one engine as a pedal that can be adjusted, switched, pinned, dragged and opened with the
 * mouse. The constructor binds the knobs and foot switch to the engine's parameters, and a timer
 * re-reads the on state so the LED follows changes made elsewhere. resized() derives one scale and
 * offset from design units to pixels; the child bounds, the pin's press area and the painting
 * share them, so picture and controls line up. A press may toggle the pin, movement may become a
 * drag, and the release ends in a drop or an open. These are reported through callbacks; the tile
 * does not move itself.
 */
#include "board_ui/widgets/BoardTile.h"

#include "board/BoardProcessor.h"
#include "board/EngineSpec.h"
#include "board_ui/look/BoardStrings.h"
#include "board_ui/look/Fonts.h"
#include "board_ui/look/Palette.h"
#include "board_ui/look/Resources.h"
#include "board_ui/look/WembrelAssets.h"

#include <cmath>

namespace
{
namespace palette = board::palette::tile;
using board::fonts::Kind;

// Radians clockwise from twelve: 216 degrees to 504, which is 144 past a full turn. The sweep is
// 288 degrees and the 72-degree gap sits centred at the bottom.
constexpr float kKnobStart = 1.2f * juce::MathConstants<float>::pi;
constexpr float kKnobEnd = 2.8f * juce::MathConstants<float>::pi;
// Both rows are in design units and must change together: a knob's box is 88 wide, so left 42 plus
// 44 gives centre 86.
constexpr std::array<float, 3> kKnobCentreX { 86.0f, 180.0f, 274.0f };
constexpr std::array<float, 3> kKnobLeft { 42.0f, 136.0f, 230.0f };
const juce::Rectangle<float> kFace(24.0f, 40.0f, 312.0f, 560.0f);
// kFace drawn in by 5 units on each side, hence 10 less in width and height.
const juce::Rectangle<float> kInnerLine(29.0f, 45.0f, 302.0f, 550.0f);

// An index outside the table is clamped to the nearest engine, so the lookup stays within bounds.
const EngineSpec& specOf(int kind) { return kEngineSpecs[static_cast<size_t>(juce::jlimit(0, kNumEngines - 1, kind))]; }

juce::String parameterId(int kind, const char* suffix) { return juce::String(specOf(kind).id) + suffix; }

// Runs for each tile built, handing the same files over again. Sizes are held at 0 or more before
// the cast, because a negative int would turn into a huge size_t.
void setAssetsFromResources()
{
    int knobSize = 0, footSize = 0;
    const char* knob = board::resourceByFileName("knob.png", knobSize);
    const char* foot = board::resourceByFileName("foot.png", footSize);
    const void* nails[4] {};
    size_t nailSizes[4] {};
    for (int i = 0; i < 4; ++i)
    {
        int size = 0;
        nails[i] = board::resourceByFileName("nail_" + juce::String(i) + ".png", size);
        nailSizes[i] = static_cast<size_t>(std::max(size, 0));
    }
    wembrel_ui::setAssets(knob, static_cast<size_t>(std::max(knobSize, 0)), foot, static_cast<size_t>(std::max(footSize, 0)), nails,
                          nailSizes);
}

// Position and size are rounded separately, so boxes of equal design size keep equal pixel sizes
// wherever they lie. The right edge can differ by a pixel from its own rounding: x 10.4 and width
// 20.4 end at 30, not 31.
juce::Rectangle<int> rounded(juce::Rectangle<float> r)
{
    return { juce::roundToInt(r.getX()), juce::roundToInt(r.getY()), juce::roundToInt(r.getWidth()), juce::roundToInt(r.getHeight()) };
}
} // namespace

BoardTile::BoardTile(BoardProcessor& boardProcessor, int kind) : board(boardProcessor), engineIndex(juce::jlimit(0, kNumEngines - 1, kind))
{
    const auto& spec = specOf(engineIndex);
    setName(spec.id);

    // If this image is not valid, paintPedal draws the face from the spec's colours instead.
    pedalImage = board::resourceImage(juce::String(spec.id) + ".png");
    setAssetsFromResources();
    plateImage = board::resourceImage("plate_" + juce::String(spec.id) + ".png");
    knobLook.setLightFace(spec.lightFace);

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& knob = knobs[i];
        knob.setSliderStyle(juce::Slider::RotaryVerticalDrag);
        knob.setRotaryParameters(kKnobStart, kKnobEnd, true);
        knob.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        // The modifier adds a second way to reset: a single click with Alt held acts like the
        // double-click.
        knob.setDoubleClickReturnValue(true, spec.defaults[i], juce::ModifierKeys::altModifier);
        knob.setLookAndFeel(&knobLook);
        addAndMakeVisible(knob);
    }
    addAndMakeVisible(footSwitch);

    auto& tree = board.parameters;
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        // The ids count from 1 while the array counts from 0: knobs[0] belongs to "_k1". A knob
        // whose parameter is not in the tree stays unattached.
        const auto id = parameterId(engineIndex, "_k") + juce::String(static_cast<int>(i) + 1);
        if (tree.getParameter(id) != nullptr)
            knobAttachments[i] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(tree, id, knobs[i]);
    }
    const auto onId = parameterId(engineIndex, "_on");
    if (tree.getParameter(onId) != nullptr)
        footAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(tree, onId, footSwitch);

    // The attachment has written the parameter before this runs, so the LED follows at once.
    footSwitch.onClick = [this] {
        lastEngaged = readEngaged(lastEngaged);
        repaint();
    };

    pinned = board.isPinned(engineIndex);
    // With no parameter to read, the tile starts unlit.
    lastEngaged = readEngaged(false);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    startTimer(kPollMs);
}

BoardTile::~BoardTile()
{
    // The knobs hold a plain pointer to knobLook, so they must let go of it before it is
    // destroyed.
    for (auto& knob : knobs)
        knob.setLookAndFeel(nullptr);
}

// The fallback is returned when the tree has no such parameter. Later callers pass lastEngaged, so
// a missing parameter reads as no change.
bool BoardTile::readEngaged(bool fallback) const
{
    if (auto* raw = board.parameters.getRawParameterValue(parameterId(engineIndex, "_on")))
        return raw->load() > 0.5f;
    return fallback;
}

// The tile keeps its own copy of the pin state, so a change not made by a press on this tile shows
// only after this call.
void BoardTile::refreshPinned()
{
    pinned = board.isPinned(engineIndex);
    repaint();
}

// Blocks dragging and opening through the checks in mouseDrag and mouseUp; the pin still answers a
// press.
void BoardTile::setFocusMode()
{
    focusMode = true;
    setMouseCursor(juce::MouseCursor::NormalCursor);
}

// Must stay the same mapping as the transform in paint(). At scale 0.5 with no offset, the pin's
// box (40, 532, 46, 46) becomes (20, 266, 23, 23).
juce::Rectangle<float> BoardTile::toTile(juce::Rectangle<float> design) const
{
    return { design.getX() * tileScale + tileOffsetX, design.getY() * tileScale + tileOffsetY, design.getWidth() * tileScale,
             design.getHeight() * tileScale };
}

// Reaches 9 units beyond the drawn pin on each side, which makes it easier to hit.
juce::Rectangle<float> BoardTile::pinBox() const { return toTile({ 40.0f, 532.0f, 46.0f, 46.0f }); }

void BoardTile::resized()
{
    const auto width = static_cast<float>(getWidth()), height = static_cast<float>(getHeight());
    // The smaller ratio lets the whole design fit without distortion; the offsets then split the
    // leftover space evenly. All three must be set before toTile is used below.
    tileScale = std::min(height / kDesignHeight, width / kDesignWidth);
    tileOffsetX = (width - kDesignWidth * tileScale) / 2.0f;
    tileOffsetY = (height - kDesignHeight * tileScale) / 2.0f;
    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i].setBounds(rounded(toTile({ kKnobLeft[i], 166.0f, 88.0f, 88.0f })));
    footSwitch.setBounds(rounded(toTile({ 146.0f, 470.0f, 68.0f, 68.0f })));
}

void BoardTile::mouseDown(const juce::MouseEvent& e)
{
    // Taken through inParent like the later drag positions, so their difference is the pointer's
    // travel in one coordinate space.
    pressPoint = inParent(e);
    dragging = false;
    if (pinBox().contains(e.position))
    {
        // Both the processor and the local copy are updated before the callback, so a listener
        // sees the new state. Unpinning takes effect within the same press, so moving on from it
        // can start a drag.
        board.setPinned(engineIndex, ! pinned);
        pinned = ! pinned;
        repaint();
        if (onPinChanged)
            onPinChanged(*this);
    }
}

void BoardTile::mouseDrag(const juce::MouseEvent& e)
{
    if (pinned || focusMode)
        return;
    const auto position = inParent(e);
    if (! dragging)
    {
        const auto moved = position - pressPoint;
        // Straight-line distance: 3 across and 4 down count as 5. The test applies only until the
        // drag starts, so returning close to the press point does not cancel it.
        if (static_cast<int>(std::hypot(static_cast<double>(moved.x), static_cast<double>(moved.y))) < kDragThreshold)
            return;
        dragging = true;
        setAlpha(kDragAlpha);
        // False leaves the keyboard focus where it is.
        toFront(false);
    }
    if (onDragMove)
        onDragMove(*this, position);
}

void BoardTile::mouseUp(const juce::MouseEvent& e)
{
    const auto position = inParent(e);
    if (dragging)
    {
        // The drag state and opacity are restored before the callback, so onDrop meets a tile
        // already back to normal. The return below keeps a drop from also opening the tile.
        dragging = false;
        setAlpha(1.0f);
        if (onDrop)
            onDrop(*this, position);
        return;
    }
    const auto local = e.getPosition();
    const bool inside = local.x >= 0 && local.x < getWidth() && local.y >= 0 && local.y < getHeight();
    // A pinned tile never sets dragging, so JUCE's own drag test is what keeps a pull on it from
    // counting as a click.
    if (! inside || e.mouseWasDraggedSinceMouseDown() || focusMode)
        return;
    if (pinBox().contains(e.position))
        return; // the pin was handled on the press
    if (onOpen)
        onOpen(*this);
}

void BoardTile::timerCallback()
{
    const bool engaged = readEngaged(lastEngaged);
    if (engaged != lastEngaged)
    {
        lastEngaged = engaged;
        repaint();
    }
}

void BoardTile::paint(juce::Graphics& g)
{
    juce::Graphics::ScopedSaveState state(g);
    // Scale first, then shift, as in toTile: design x 40 at scale 0.5 and offset 10 lands on 30,
    // while the other order would give 25.
    g.addTransform(juce::AffineTransform::scale(tileScale).translated(tileOffsetX, tileOffsetY));
    paintPedal(g);
}

// Paints from back to front in design units. A valid pedal image selects the photographed face;
// the image nails, knob bases and plate also need the shared assets, so a picture can appear with
// plain brass nails and a drawn plate.
void BoardTile::paintPedal(juce::Graphics& g)
{
    const auto& spec = specOf(engineIndex);
    const bool picture = pedalImage.isValid();
    const bool imageLook = picture && wembrel_ui::assetsPresent();

    g.setColour(juce::Colour(palette::shadow));
    g.fillRoundedRectangle(6.0f, 36.0f, 348.0f, 600.0f, 28.0f);
    g.setGradientFill(juce::ColourGradient(juce::Colour(palette::bodyTop), 180.0f, 22.0f, juce::Colour(palette::bodyBottom), 180.0f,
                                           618.0f, false));
    g.fillRoundedRectangle(8.0f, 22.0f, 344.0f, 596.0f, 26.0f);
    g.setColour(juce::Colour(palette::bodyEdge));
    g.drawRoundedRectangle(8.75f, 22.75f, 342.5f, 594.5f, 26.0f, 1.5f);

    if (picture)
    {
        {
            // The clip ends with this block, so the outline drawn afterwards keeps the half of its
            // stroke that lies outside the face.
            juce::Graphics::ScopedSaveState clip(g);
            juce::Path face;
            face.addRoundedRectangle(kFace, 22.0f);
            g.reduceClipRegion(face);
            // Images are drawn with the current fill's opacity, which would otherwise carry over
            // from the body edge colour.
            g.setOpacity(1.0f);
            g.drawImage(pedalImage, kFace, juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
            g.setGradientFill(juce::ColourGradient(juce::Colour(palette::veilTop), 180.0f, 40.0f, juce::Colour(palette::veilBottom),
                                                   180.0f, 600.0f, false));
            g.fillRect(kFace);
        }
        g.setColour(juce::Colour(palette::faceOutline));
        g.drawRoundedRectangle(kFace, 22.0f, 1.5f);
        g.setColour(juce::Colour(palette::faceInnerLine));
        g.drawRoundedRectangle(kInnerLine, 18.0f, 1.0f);
    }
    else
    {
        const juce::Colour c0(spec.colours[0]), c1(spec.colours[1]), c2(spec.colours[2]), c3(spec.colours[3]);
        // The spec's colours run 0, 1, 2 from top to bottom, with 1 added at the middle; colour 3
        // is kept for the inner line.
        juce::ColourGradient face(c0, 180.0f, 40.0f, c2, 180.0f, 600.0f, false);
        face.addColour(0.5, c1);
        g.setGradientFill(face);
        g.fillRoundedRectangle(kFace, 22.0f);
        // Cuts the fraction off: 200 becomes 125 and 255 becomes 159.
        const auto darker = [](juce::uint8 v) { return static_cast<juce::uint8>(static_cast<float>(v) * 0.625f); };
        g.setColour(juce::Colour(darker(c2.getRed()), darker(c2.getGreen()), darker(c2.getBlue()), c2.getAlpha()));
        g.drawRoundedRectangle(kFace, 22.0f, 1.5f);
        // The cast selects the 0 to 255 overload, where 128 is about half; the float overload
        // expects 0 to 1.
        g.setColour(c3.withAlpha(static_cast<juce::uint8>(128)));
        g.drawRoundedRectangle(kInnerLine, 18.0f, 1.0f);
    }

    // Light-face inks need both a light spec and a picture. A drawn face keeps the dark-face inks
    // even for a light spec, with only the accent replaced.
    auto inks = palette::darkFaceInks;
    if (spec.lightFace && picture)
        inks = palette::lightFaceInks;
    else if (! picture)
        inks.accent = palette::drawnFaceAccent;

    if (imageLook)
        wembrel_ui::drawNails(g, kDesignWidth, kDesignHeight);
    else
    {
        g.setColour(juce::Colour(palette::brass));
        for (const auto& nail : { juce::Point<float>(46.0f, 62.0f), { 314.0f, 62.0f }, { 46.0f, 578.0f }, { 314.0f, 578.0f } })
            g.fillEllipse(nail.x - 5.0f, nail.y - 5.0f, 10.0f, 10.0f);
    }

    const auto makerFont = board::fonts::standard(Kind::sans, 19.0f, juce::Font::bold);
    const auto productFont = board::fonts::standard(Kind::sans, 12.5f, juce::Font::bold);
    if (picture)
    {
        // The shadow copy lies 0.8 units right and down, and goes first so that the lettering
        // covers it.
        drawSpaced(g, board::strings::tileMaker, makerFont, juce::Colour(inks.shadow), 180.8f, 76.8f, 5.0f);
        drawSpaced(g, board::strings::tileProduct, productFont, juce::Colour(inks.shadow), 180.8f, 95.8f, 2.5f);
    }
    drawSpaced(g, board::strings::tileMaker, makerFont, juce::Colour(inks.title), 180.0f, 76.0f, 5.0f);
    drawSpaced(g, board::strings::tileProduct, productFont, juce::Colour(inks.secondary), 180.0f, 95.0f, 2.5f);

    if (lastEngaged)
    {
        // The radial gradient ends 16 units from the centre, exactly at the rim of the 32-unit
        // circle.
        g.setGradientFill(juce::ColourGradient(juce::Colour(palette::ledGlow), 180.0f, 122.0f, juce::Colour(palette::ledGlowEdge), 180.0f,
                                               138.0f, true));
        g.fillEllipse(164.0f, 106.0f, 32.0f, 32.0f);
    }
    // The gradient starts 2 units up and left of the LED's centre at (180, 122), which gives it a
    // lit side.
    g.setGradientFill(juce::ColourGradient(juce::Colour(lastEngaged ? palette::ledOnCentre : palette::ledOffCentre), 178.0f, 120.0f,
                                           juce::Colour(lastEngaged ? palette::ledOnEdge : palette::ledOffEdge), 184.0f, 126.0f, true));
    g.fillEllipse(174.0f, 116.0f, 12.0f, 12.0f);
    g.setColour(juce::Colours::white.withAlpha(static_cast<juce::uint8>(lastEngaged ? 204 : 51)));
    g.fillEllipse(177.0f, 119.0f, 3.0f, 3.0f);

    // Child components paint after their parent, so the bases end up beneath the knobs; y 210 is
    // the middle of the knob boxes set in resized().
    if (imageLook)
        for (const float x : kKnobCentreX)
            wembrel_ui::drawKnobBase(g, { x, 210.0f });

    const auto labelFont = board::fonts::standard(Kind::sans, 10.0f, juce::Font::bold);
    for (size_t i = 0; i < kKnobCentreX.size(); ++i)
    {
        const juce::String label(spec.controlLabels[i]);
        if (picture)
            drawSpaced(g, label, labelFont, juce::Colour(inks.shadow), kKnobCentreX[i] + 0.8f, 272.8f, 1.5f);
        drawSpaced(g, label, labelFont, juce::Colour(inks.label), kKnobCentreX[i], 272.0f, 1.5f);
    }

    // Stays false when either the shared assets or this engine's plate image is missing, and the
    // plate with its name is then drawn by hand.
    bool platePainted = false;
    if (imageLook)
    {
        wembrel_ui::drawFootBase(g, { 180.0f, 504.0f });
        if (plateImage.isValid())
        {
            wembrel_ui::drawPlate(g, plateImage);
            platePainted = true;
        }
    }
    if (! platePainted)
    {
        const juce::Rectangle<float> plate(68.0f, 300.0f, 224.0f, 116.0f);
        g.setGradientFill(juce::ColourGradient(juce::Colour(palette::plateTop), 68.0f, 300.0f, juce::Colour(palette::plateBottom), 68.0f,
                                               416.0f, false));
        g.fillRoundedRectangle(plate, 9.0f);
        g.setColour(juce::Colour(palette::plateLine));
        g.drawRoundedRectangle(plate, 9.0f, 1.0f);
        g.setColour(juce::Colour(palette::plateName));
        g.setFont(board::fonts::standard(Kind::serif, 40.0f, juce::Font::italic));
        g.drawText(spec.displayName, juce::Rectangle<float>(68.0f, 300.0f, 224.0f, 78.0f), juce::Justification::centred, false);
        drawSpaced(g, spec.kindLabel, board::fonts::standard(Kind::sans, 10.0f), juce::Colour(palette::plateKind), 180.0f, 388.0f, 4.0f);
        g.setColour(juce::Colour(palette::plateLine));
        g.drawLine(136.0f, 398.0f, 224.0f, 398.0f, 0.8f);
    }

    drawSpaced(g, board::strings::tileMaker, board::fonts::standard(Kind::serif, 8.5f), juce::Colour(inks.accent), 180.0f, 580.0f, 3.0f);
    // The pinned state shows in both the colour and a thicker stroke.
    drawPin(g, { 49.0f, 541.0f, 28.0f, 28.0f }, juce::Colour(pinned ? palette::pinOn : palette::pinOff), pinned ? 4.0f : 3.0f);
}

// Centres letter-spaced text on centreX by measuring and placing one letter at a time. Three
// letters 10 wide with spacing 5 make 45, less the trailing 5, so the text is 40 wide and starts
// 20 left of centre. Empty text draws nothing.
void BoardTile::drawSpaced(juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour, float centreX,
                           float bottomY, float spacing)
{
    g.setFont(font);
    g.setColour(colour);
    float total = 0.0f;
    for (int i = 0; i < text.length(); ++i)
        total += font.getStringWidthFloat(text.substring(i, i + 1)) + spacing;
    total -= spacing;

    float x = centreX - total / 2.0f;
    const float height = font.getHeight();
    for (int i = 0; i < text.length(); ++i)
    {
        const auto letter = text.substring(i, i + 1);
        const float width = font.getStringWidthFloat(letter);
        // The box reaches 4 units below bottomY and letters rest on its bottom, so the text sits
        // that much lower than bottomY.
        g.drawText(letter, juce::Rectangle<float>(x, bottomY - height, width, height + 4.0f), juce::Justification::centredBottom, false);
        x += width + spacing;
    }
}

// Sizes are fractions of the box. At height 28 the body starts 12.6 down and is 15.4 high, ending
// at the box's bottom, while the shackle's top touches the box's top. Strokes are centred on these
// outlines, so half their width falls outside.
void BoardTile::drawPin(juce::Graphics& g, juce::Rectangle<float> box, juce::Colour colour, float width)
{
    const float x = box.getX(), y = box.getY(), w = box.getWidth(), h = box.getHeight();
    const juce::PathStrokeType stroke(width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    g.setColour(colour);

    juce::Path body;
    body.addRoundedRectangle(x, y + 0.45f * h, w, 0.55f * h, 0.1375f * h);
    g.strokePath(body, stroke);

    // Angles clockwise from twelve: nine o'clock over the top to three o'clock.
    juce::Path shackle;
    // The final true starts a new sub-path; without it the empty path would gain a line from the
    // origin to the arc.
    shackle.addCentredArc(x + 0.5f * w, y + 0.385f * h, 0.28f * w, 0.385f * h, 0.0f, -juce::MathConstants<float>::halfPi,
                          juce::MathConstants<float>::halfPi, true);
    g.strokePath(shackle, stroke);
}
