/*
 * Shows a tuning dial over the editor while the processor's tuner is switched on. open activates
 * the tuner and starts a timer; each tick takes a reading, advances the needle by the elapsed time
 * and repaints, until close stops the timer and switches the tuner off. Painting is split by how
 * often things change: backdrop and dial can be kept as images, while glow, needle, note and
 * chrome are drawn afresh. Note spelling, the synthetic reading and the needle's motion live in
 * the tuner namespace, apart from the component.
 */
#include "board_ui/sheets/TunerSheet.h"

#include "board/BoardProcessor.h"
#include "board/TuningPreset.h"
#include "board_ui/look/BoardStrings.h"
#include "board_ui/look/Fonts.h"
#include "board_ui/look/Glyphs.h"
#include "board_ui/look/Palette.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace board
{
namespace
{
namespace colours = palette::tuner;
using fonts::Kind;

// MIDI notes of standard guitar tuning, lowest string first: E2, A2, D3, G3, B3, E4.
constexpr std::array<int, 6> kStandardNotes { 40, 45, 50, 55, 59, 64 };
constexpr int kTickMs = 16;
// Seconds the needle rests after a pitch appears, counted from onsetTime.
constexpr double kHoldAfterOnset = 0.1;
constexpr double kFlashSeconds = 0.9;
// Opacity at the start of the flash; on top of the steady 0.22 the glow peaks at 0.47.
constexpr double kFlashStart = 0.25;
constexpr double kSteadyGlow = 0.22;
// How far the ring reaches beyond the face. paintDial draws it as 34 units of extra diameter, so
// the two must change together.
constexpr float kRingWidthUnits = 17.0f;

// The remainder keeps the sign of the dividend, so -1 % 12 is -1; adding 12 and reducing again
// gives 11.
int modulo12(int note) { return ((note % 12) + 12) % 12; }

// The flats argument matters for pitch classes 1 and 6. E flat, A flat and B flat are spelled the
// same either way, and 11 leaves the switch for the B at the end.
juce::String nameFromTable(int midiNote, bool flats)
{
    const juce::String flat = glyphs::flat(), sharp = glyphs::sharp();
    switch (modulo12(midiNote))
    {
        case 0: return "C";
        case 1: return flats ? "D" + flat : "C" + sharp;
        case 2: return "D";
        case 3: return "E" + flat;
        case 4: return "E";
        case 5: return "F";
        case 6: return flats ? "G" + flat : "F" + sharp;
        case 7: return "G";
        case 8: return "A" + flat;
        case 9: return "A";
        case 10: return "B" + flat;
        default: break;
    }
    return "B";
}

// Null for a row outside the table, which the callers handle as having no tuning.
const TuningPreset* rowOf(int row) { return row >= 0 && row < kNumTunings ? &kTunings[static_cast<size_t>(row)] : nullptr; }

juce::Font monoFont(float height, float tracking, const juce::String& text)
{
    return fonts::forText(text, fonts::tracked(fonts::standard(Kind::mono, height), tracking), Kind::mono);
}

juce::Font serifFont(float height, bool italic, const juce::String& text)
{
    return fonts::forText(text, fonts::georgia(height, italic ? juce::Font::italic : juce::Font::plain), Kind::serif);
}

void drawText(juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Rectangle<float> box,
              juce::Justification justification)
{
    g.setFont(font);
    g.drawText(text, box, justification, false);
}

juce::Path circle(juce::Point<float> centre, float diameter)
{
    juce::Path path;
    path.addEllipse(centre.x - diameter / 2, centre.y - diameter / 2, diameter, diameter);
    return path;
}
} // namespace

namespace tuner
{
juce::String sharpName(int midiNote) { return nameFromTable(midiNote, false); }
juce::String flatName(int midiNote) { return nameFromTable(midiNote, true); }

// Flats are for six-string tunings that have at least one string below standard and none above it.
// Lowering every string by a semitone (39 44 49 54 58 63) qualifies; standard itself does not, nor
// does a tuning that lowers one string and raises another.
bool usesFlatSpelling(int row)
{
    const auto* tuning = rowOf(row);
    if (tuning == nullptr || tuning->stringCount != 6)
        return false;
    bool lower = false;
    for (size_t i = 0; i < kStandardNotes.size(); ++i)
    {
        if (tuning->notes[i] > kStandardNotes[i])
            return false;
        lower = lower || tuning->notes[i] < kStandardNotes[i];
    }
    return lower;
}

juce::String menuItemText(int row)
{
    const auto* tuning = rowOf(row);
    if (tuning == nullptr)
        return {};
    const bool flats = usesFlatSpelling(row);
    juce::StringArray notes;
    for (int i = 0; i < tuning->stringCount; ++i)
        notes.add(nameFromTable(tuning->notes[static_cast<size_t>(i)], flats));
    return glyphs::tuningName(row) + glyphs::tuningMenuSeparator() + notes.joinIntoString(" ");
}

// Overwrites the pitch fields of a reading as if the given frequency, which must be above zero,
// were being played; other fields keep the base's values. With standard tuning 441 Hz gives x =
// 69.04: the nearest note is 69 at +3.9 cents, but the target is the top string, 64, at about +504
// cents.
TunerReading syntheticReading(const TunerReading& base, double frequency, int row)
{
    TunerReading result = base;
    const double x = 12.0 * std::log2(frequency / 440.0) + 69.0;
    const auto* tuning = rowOf(row);
    const int count = tuning != nullptr ? tuning->stringCount : 0;
    int target = 0;
    for (int i = 1; i < count; ++i) // strictly nearer only: on a tie the lower string stays
        if (std::abs(tuning->notes[static_cast<size_t>(i)] - x) < std::abs(tuning->notes[static_cast<size_t>(target)] - x))
            target = i;

    const auto nearest = static_cast<std::int32_t>(std::lround(x));
    // Without a tuning the nearest semitone becomes the target and the string number is 0.
    const std::int32_t stringNote = count > 0 ? tuning->notes[static_cast<size_t>(target)] : nearest;
    result.hasPitch = true;
    result.frequency = static_cast<float>(frequency);
    result.note = static_cast<float>(x);
    result.nearestNote = nearest;
    result.centsFromNearest = static_cast<float>((x - nearest) * 100.0);
    result.targetNote = stringNote;
    // Strings are numbered from the highest: of six, index 0 is string 6 and index 5 is string 1.
    result.stringNumber = count > 0 ? count - target : 0;
    const double cents = (x - stringNote) * 100.0;
    result.centsFromTarget = static_cast<float>(cents);
    result.inTune = std::abs(cents) <= 1.0;
    result.inTuneCount = 0;
    return result;
}

double parseSyntheticFrequency(const juce::String& text)
{
    // getDoubleValue reads "inf", "nan" and 1e400 too; none of them is a tone.
    const double value = text.getDoubleValue();
    // Zero stands for no synthetic tone; pollReading tests for a value above it.
    return std::isfinite(value) && value > 0.0 ? value : 0.0;
}

// onsetTime needs no reset: with hadPitch cleared, the next pitch counts as an onset and sets it.
// Stamping lastStepTime keeps the time the sheet was closed out of the first step.
void Needle::restart(double now)
{
    position = 0.0;
    speed = 0.0;
    hadPitch = false;
    latched = false;
    lastStepTime = now;
}

// Moves the needle as a damped spring pulled towards the reading. The clock is passed in, and a
// call whose time has not advanced changes nothing.
void Needle::step(const TunerReading& reading, double now)
{
    double dt = now - lastStepTime;
    if (dt <= 0.0)
        return;
    if (dt > 0.25) // a stall (a dragged window, a debugger) must not fling the needle
        dt = 1.0 / 60.0;
    lastStepTime = now;

    // Only the change from silence to pitch is an onset, so a sustained note does not restart the
    // hold.
    if (reading.hasPitch && ! hadPitch)
        onsetTime = now;
    hadPitch = reading.hasPitch;
    latched = reading.hasPitch && reading.inTune;

    // Without a pitch the needle stays where it is. Its speed fades by a fifth per step, so little
    // old motion is left when the next note arrives.
    if (! reading.hasPitch)
    {
        speed *= 0.8;
        return;
    }
    if (now - onsetTime < kHoldAfterOnset)
        return;

    // Once in tune the needle aims at exact centre rather than at the remaining fraction of a
    // cent. That spring is fast and underdamped (0.55), so it snaps in with a slight overshoot;
    // the normal one is critically damped and settles without swinging.
    const double target = latched ? 0.0 : juce::jlimit(-50.0, 50.0, static_cast<double>(reading.centsFromTarget));
    const double period = latched ? 0.09 : 0.36;
    const double damping = latched ? 0.55 : 1.0;
    const double omega = juce::MathConstants<double>::twoPi / period;
    // The spring is integrated in slices of at most 1/240 s, so a 16 ms tick takes three full
    // slices and a remainder. The latched spring has omega of about 70, and a single 0.25 s step
    // would make it diverge.
    while (dt > 0.0)
    {
        const double h = std::min(1.0 / 240.0, dt);
        const double acceleration = -omega * omega * (position - target) - 2.0 * damping * omega * speed;
        // Speed is updated before position, which uses the new value; this order keeps the
        // integration stable at these slice lengths.
        speed += acceleration * h;
        position += speed * h;
        dt -= h;
    }
}
} // namespace tuner

TunerSheet::TunerSheet(BoardProcessor& boardProcessor) : processor(boardProcessor)
{
    setWantsKeyboardFocus(true);
    // Read once per sheet, so a changed variable has no effect on one that already exists.
    if (const char* text = std::getenv("QUORVANE_BOARD_TUNER_HZ"))
        syntheticFrequency = tuner::parseSyntheticFrequency(juce::String::fromUTF8(text));
}

// Cleans up by hand rather than through close, so onClose is not called during destruction.
TunerSheet::~TunerSheet()
{
    // Closing the editor while tuning must not leave the board muted with nothing showing why.
    if (isOpen())
        processor.setTunerActive(false);
    stopTimer();
    onClose = nullptr;
}

double TunerSheet::hiResSeconds() { return juce::Time::getMillisecondCounterHiRes() / 1000.0; }

float TunerSheet::dialSize() const
{
    // The tighter dimension wins: 1000 by 600 gives min(500, 372) = 372.
    return std::min(static_cast<float>(getWidth()) * 0.5f, static_cast<float>(getHeight()) * 0.62f);
}

juce::Point<float> TunerSheet::dialCentre() const
{
    return { static_cast<float>(getWidth()) / 2.0f, static_cast<float>(getHeight()) / 2.0f };
}

// The needle and scale turn around this point, 30 units below the dial's centre, while the face
// and the click test use the centre itself.
juce::Point<float> TunerSheet::pivot() const { return dialCentre().translated(0.0f, 30.0f * dialUnit()); }

juce::Rectangle<float> TunerSheet::closeBoxBounds() const
{
    const float s = chromeScale();
    return { static_cast<float>(getWidth()) - 36.0f * s - 112.0f * s, 22.0f * s, 112.0f * s, 36.0f * s };
}

juce::Rectangle<float> TunerSheet::tuningButtonBounds() const
{
    const float s = chromeScale();
    // The button's top is 16 + 32 + 8 = 56 units above the sheet's bottom, which leaves 24 units
    // free beneath it.
    return { (static_cast<float>(getWidth()) - 190.0f * s) / 2.0f, static_cast<float>(getHeight()) - 16.0f * s - 32.0f * s - 8.0f * s,
             190.0f * s, 32.0f * s };
}

// Half the dial plus the ring: a dial of 372 gives 372 * 0.5327, about 198.
float TunerSheet::ringOuterRadius() const { return dialSize() * (0.5f + kRingWidthUnits / 520.0f); }

// Zero degrees points up and positive angles run clockwise: 90 gives the point at radius to the
// right. The cosine is subtracted because y grows downwards.
juce::Point<float> TunerSheet::pointOnDial(juce::Point<float> centre, float angleDegrees, float radius)
{
    const float a = juce::degreesToRadians(angleDegrees);
    return { centre.x + radius * std::sin(a), centre.y - radius * std::cos(a) };
}

void TunerSheet::open()
{
    processor.setTunerActive(true);
    // Taken after the tuner is switched on, as the baseline that timerCallback compares with.
    lastInTuneCount = processor.readTuner().inTuneCount; // the first tick must not flash
    needle.restart(hiResSeconds());
    setVisible(true);
    toFront(true);
    // A component that is not showing cannot take the focus, so this has to follow setVisible;
    // without focus Escape would not arrive here.
    grabKeyboardFocus();
    startTimer(kTickMs);
}

// The timer stops first so that no tick follows, and onClose comes last so that its handler finds
// the sheet already hidden and the tuner off.
void TunerSheet::close()
{
    stopTimer();
    dropStaticLayers(); // a closed sheet holds no full-size images
    processor.setTunerActive(false);
    setVisible(false);
    if (onClose)
        onClose();
}

bool TunerSheet::keyPressed(const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! modifiers.isShiftDown() && ! modifiers.isCtrlDown()
        && ! modifiers.isAltDown())
    {
        close();
        return true;
    }
    // Anything else, Escape with Shift, Ctrl or Alt included, is left for the parent to handle.
    return false;
}

void TunerSheet::mouseUp(const juce::MouseEvent& event)
{
    if (event.mouseWasDraggedSinceMouseDown())
        return;
    // The two controls are tested before the ring, because a click on the tuning button outside
    // the ring would otherwise close the sheet. Clicks on the dial itself do nothing.
    const auto at = event.position;
    if (closeBoxBounds().contains(at))
        close();
    else if (tuningButtonBounds().contains(at))
        showTuningMenu();
    else if (at.getDistanceFrom(dialCentre()) > ringOuterRadius())
        close();
}

void TunerSheet::showTuningMenu()
{
    juce::PopupMenu menu;
    // Item ids start at 1 because a popup menu returns 0 when dismissed. The id carries the
    // choice, not the table row, which findTuningRow looks up for the text.
    for (int choice = 0; choice < static_cast<int>(kTuningChoices.size()); ++choice)
        menu.addItem(choice + 1, tuner::menuItemText(findTuningRow(choice)), true, choice == processor.getTuningIndex());

    const auto area = localAreaToGlobal(tuningButtonBounds());
    const juce::Rectangle<int> target(juce::roundToInt(area.getX()), juce::roundToInt(area.getY()), juce::roundToInt(area.getWidth()),
                                      juce::roundToInt(area.getHeight()));
    // The menu answers later, when the sheet may already be deleted; the pointer is null then and
    // the result is dropped.
    juce::Component::SafePointer<TunerSheet> safe(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this).withTargetScreenArea(target), [safe](int result) {
        if (auto* sheet = safe.getComponent())
            sheet->applyMenuResult(result);
    });
}

void TunerSheet::applyMenuResult(int result)
{
    if (result <= 0)
        return;
    // Undoes the offset of the item ids: result 3 selects choice 2.
    processor.setTuningPreset(result - 1);
    repaint();
}

// The spelling follows the tuning selected at the time of the call, so the same MIDI note may
// change its name after a menu choice.
juce::String TunerSheet::noteName(int midiNote) const
{
    const int row = findTuningRow(processor.getTuningIndex());
    return tuner::usesFlatSpelling(row) ? tuner::flatName(midiNote) : tuner::sharpName(midiNote);
}

void TunerSheet::pollReading()
{
    reading = processor.readTuner();
    // The processor is read first even for a synthetic tone, as its reading supplies the fields
    // that are not replaced.
    if (syntheticFrequency > 0.0)
        reading = tuner::syntheticReading(reading, syntheticFrequency, findTuningRow(processor.getTuningIndex()));
}

void TunerSheet::timerCallback()
{
    pollReading();
    const double now = hiResSeconds();
    needle.step(reading, now);
    // Any difference starts the flash, a lower count as well as a higher one.
    if (reading.inTuneCount != lastInTuneCount)
    {
        lastInTuneCount = reading.inTuneCount;
        lastInTuneAt = now;
    }
    repaint();
}

void TunerSheet::paint(juce::Graphics& g)
{
    // Taken once per paint, since glowLevel reads the clock: the choice of images and the glow
    // drawn between them must use the same value.
    const float glow = glowLevel();
    if (! cachingStaticLayers)
    {
        paintBackdrop(g);
        paintGlow(g, glow);
        paintDial(g);
        paintNeedleAndNote(g);
        paintChrome(g);
        return;
    }

    // The images depend on size and on the display's pixel scale, so a resize or a move to a
    // display with another scale renders them again.
    const StaticKey key { getWidth(), getHeight(), g.getInternalContext().getPhysicalPixelScaleFactor() };
    if (! (key == cachedKey))
    {
        // Dropping also resets cachedKey, so the new key has to be stored afterwards.
        dropStaticLayers();
        cachedKey = key;
    }
    // With no glow a single image is enough. Each image is rendered on first need and kept while
    // the key holds, so a glow that comes and goes does not cause new rendering.
    if (glow <= 0.0f)
    {
        if (! backdropAndDial.isValid())
            backdropAndDial = renderLayers(key.scale, [this](juce::Graphics& layer) {
                paintBackdrop(layer);
                paintDial(layer);
            });
        drawLayers(g, backdropAndDial, key.scale);
    }
    else
    {
        // The glow lies between the backdrop and the dial: two images around it.
        if (! backdropOnly.isValid())
            backdropOnly = renderLayers(key.scale, [this](juce::Graphics& layer) { paintBackdrop(layer); });
        if (! dialOnly.isValid())
            dialOnly = renderLayers(key.scale, [this](juce::Graphics& layer) { paintDial(layer); });
        drawLayers(g, backdropOnly, key.scale);
        paintGlow(g, glow);
        drawLayers(g, dialOnly, key.scale);
    }
    // The chrome's small text over the see-through backdrop would round differently from an
    // image; drawn here it costs little.
    paintNeedleAndNote(g);
    paintChrome(g);
}

juce::Image TunerSheet::renderLayers(float scale, const std::function<void(juce::Graphics&)>& layers) const
{
    // At the context's physical scale, so a scaled display gets as many pixels as a direct paint.
    juce::Image image(juce::Image::ARGB, std::max(1, juce::roundToInt(static_cast<float>(getWidth()) * scale)),
                      std::max(1, juce::roundToInt(static_cast<float>(getHeight()) * scale)), true);
    juce::Graphics layer(image);
    // Lets the painters go on working in component coordinates while the image holds physical
    // pixels.
    layer.addTransform(juce::AffineTransform::scale(scale));
    layers(layer);
    return image;
}

// Shrinks the image back to component size: at scale 1.5 a sheet 1000 wide has an image of 1500,
// drawn at two thirds. At scale 1 it is copied without a transform.
void TunerSheet::drawLayers(juce::Graphics& g, const juce::Image& image, float scale)
{
    g.setOpacity(1.0f); // drawImage takes the current colour's opacity
    if (scale == 1.0f)
        g.drawImageAt(image, 0, 0);
    else
        g.drawImageTransformed(image, juce::AffineTransform::scale(1.0f / scale));
}

void TunerSheet::setCachingStaticLayers(bool shouldCache)
{
    if (cachingStaticLayers == shouldCache)
        return;
    cachingStaticLayers = shouldCache;
    // Frees the images when caching goes off and makes the next paint render new ones when it
    // comes on.
    dropStaticLayers();
    repaint();
}

void TunerSheet::dropStaticLayers()
{
    backdropAndDial = {};
    backdropOnly = {};
    dialOnly = {};
    cachedKey = {};
}

float TunerSheet::glowLevel() const
{
    const double sinceInTune = hiResSeconds() - lastInTuneAt;
    // The flash fades linearly: 0.45 s after the count changed it is half of 0.25, or 0.125, and
    // 0.345 together with the steady glow. It runs out by itself even if the pitch has gone.
    const double flash = sinceInTune >= 0.0 && sinceInTune < kFlashSeconds ? (1.0 - sinceInTune / kFlashSeconds) * kFlashStart : 0.0;
    return static_cast<float>((reading.hasPitch && needle.latched ? kSteadyGlow : 0.0) + flash);
}

void TunerSheet::paintBackdrop(juce::Graphics& g) const
{
    const float width = static_cast<float>(getWidth()), height = static_cast<float>(getHeight());
    const auto centre = dialCentre();

    // 1. Backdrop: the board shows faintly through it.
    g.setGradientFill(juce::ColourGradient(juce::Colour(colours::backdropCentre).withAlpha(0.9f), centre,
                                           juce::Colour(colours::backdropEdge).withAlpha(0.72f),
                                           centre.translated(std::max(width, height) * 0.62f, 0.0f), true));
    // fillAll without a colour uses the gradient just set; past its radius the edge colour
    // continues to the corners.
    g.fillAll();
}

void TunerSheet::paintGlow(juce::Graphics& g, float glow) const
{
    const float r = dialSize();
    const auto centre = dialCentre();

    // 2. Glow: steady while in tune, plus the fading flash of a new in-tune count.
    if (glow > 0.0f)
    {
        const juce::Colour green(colours::glow);
        juce::ColourGradient gradient(green.withAlpha(glow), centre, green.withAlpha(0.0f), centre.translated(0.95f * r, 0.0f), true);
        // The gradient is 0.95 r long, so this stop lies at 0.3 r: full strength up to there, then
        // fading to nothing.
        gradient.addColour(6.0 / 19.0, green.withAlpha(glow));
        g.setGradientFill(gradient);
        g.fillAll();
    }
}

void TunerSheet::paintDial(juce::Graphics& g) const
{
    const float r = dialSize(), u = dialUnit();
    const auto centre = dialCentre(), hub = pivot();
    const juce::Colour ink(colours::ink);

    // 3. Dial body: shadowed brass ring, dark inner edge, cream face.
    const auto ring = circle(centre, r + 34.0f * u);
    juce::DropShadow(juce::Colour(colours::dialShadow).withAlpha(0.7f), juce::roundToInt(35.0f * u), { 0, juce::roundToInt(40.0f * u) })
        .drawForPath(g, ring);
    g.setColour(juce::Colour(colours::brassRing));
    g.fillPath(ring);
    g.setColour(ink);
    g.fillPath(circle(centre, r + 28.0f * u));
    juce::ColourGradient face(juce::Colour(colours::faceLight), centre.x, centre.y - 0.08f * r, juce::Colour(colours::faceDark),
                              centre.x + 398.0f * u, centre.y - 0.08f * r, true);
    face.addColour(0.6, juce::Colour(colours::faceMiddle));
    g.setGradientFill(face);
    g.fillPath(circle(centre, r));

    // 4. Scale around the pivot.
    const juce::PathStrokeType thin(2.0f * u, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    juce::Path arc;
    // Arc angles also count clockwise from the top, so this half circle matches pointOnDial from
    // -90 to 90 degrees.
    arc.addCentredArc(hub.x, hub.y, 190.0f * u, 190.0f * u, 0.0f, -juce::MathConstants<float>::halfPi, juce::MathConstants<float>::halfPi,
                      true);
    g.setColour(ink.withAlpha(0.25f));
    g.strokePath(arc, thin);
    g.setColour(ink);
    // With 50 cents spread over 90 degrees, these ticks mark about 17 and 33 cents either side.
    for (const float angle : { -60.0f, -30.0f, 30.0f, 60.0f })
    {
        juce::Path tick;
        tick.startNewSubPath(pointOnDial(hub, angle, 176.0f * u));
        tick.lineTo(pointOnDial(hub, angle, 190.0f * u));
        g.strokePath(tick, thin);
    }
    juce::Path centreTick;
    centreTick.startNewSubPath(pointOnDial(hub, 0.0f, 168.0f * u));
    centreTick.lineTo(pointOnDial(hub, 0.0f, 190.0f * u));
    g.setColour(juce::Colour(colours::inTune));
    g.strokePath(centreTick, juce::PathStrokeType(4.0f * u, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // 5. Flat and sharp at the scale's ends.
    g.setColour(juce::Colour(colours::label));
    const auto flat = glyphs::flat(), sharp = glyphs::sharp();
    drawText(g, flat, monoFont(16.0f * u, 0.0f, flat),
             juce::Rectangle<float>(30.0f * u, 24.0f * u).withCentre(hub.translated(-171.0f * u, 24.0f * u)), juce::Justification::centred);
    drawText(g, sharp, monoFont(16.0f * u, 0.0f, sharp),
             juce::Rectangle<float>(30.0f * u, 24.0f * u).withCentre(hub.translated(169.0f * u, 24.0f * u)), juce::Justification::centred);
}

void TunerSheet::paintNeedleAndNote(juce::Graphics& g) const
{
    const float u = dialUnit();
    const auto centre = dialCentre(), hub = pivot();
    const juce::Colour ink(colours::ink);
    const bool pitch = reading.hasPitch;
    const bool latchedWithPitch = pitch && needle.latched;

    // 6. Needle and hub.
    const auto angle = static_cast<float>(juce::jlimit(-50.0, 50.0, needle.position) / 50.0 * 90.0);
    juce::Path needlePath;
    needlePath.startNewSubPath(hub);
    needlePath.lineTo(pointOnDial(hub, angle, 196.0f * u));
    g.setColour(! pitch ? ink.withAlpha(0.3f) : juce::Colour(latchedWithPitch ? colours::inTune : colours::offTune));
    g.strokePath(needlePath, juce::PathStrokeType((latchedWithPitch ? 3.6f : 3.0f) * u, juce::PathStrokeType::curved,
                                                  juce::PathStrokeType::rounded));
    g.setColour(ink);
    // Drawn after the needle so that the hub covers its root.
    g.fillPath(circle(hub, 32.0f * u));
    g.setColour(juce::Colour(colours::brassRing));
    g.fillPath(circle(hub, 14.0f * u));

    // 7. The string's note.
    const bool showNote = pitch && reading.targetNote >= 0;
    const auto letter = showNote ? noteName(reading.targetNote) : glyphs::enDash();
    g.setColour(ink.withAlpha(showNote ? 1.0f : 0.35f));
    drawText(g, letter, serifFont(128.0f * u, false, letter), { centre.x - 260.0f * u, centre.y + 42.0f * u, 520.0f * u, 160.0f * u },
             juce::Justification::centred);
}

void TunerSheet::paintChrome(juce::Graphics& g) const
{
    // Two scales meet here: the reference label belongs to the dial and uses u, while the badge,
    // pill and button use s.
    const float s = chromeScale(), u = dialUnit();
    const auto centre = dialCentre();

    // 8. Reference pitch.
    g.setColour(juce::Colour(colours::label));
    drawText(g, strings::referenceLabel, monoFont(13.0f * u, 3.9f * u, strings::referenceLabel),
             { centre.x - 260.0f * u, centre.y + 202.0f * u, 520.0f * u, 20.0f * u }, juce::Justification::centred);

    // 9. Muted badge.
    g.setColour(juce::Colour(colours::muted).withAlpha(0.45f));
    // Halo and dot share the centre (40, 40): 32 + 8 and 36 + 4.
    g.fillEllipse(32.0f * s, 32.0f * s, 16.0f * s, 16.0f * s);
    g.setColour(juce::Colour(colours::muted));
    g.fillEllipse(36.0f * s, 36.0f * s, 8.0f * s, 8.0f * s);
    g.setColour(juce::Colour(colours::mutedText));
    drawText(g, strings::outputMuted, monoFont(12.0f * s, 2.4f * s, strings::outputMuted), { 52.0f * s, 30.0f * s, 260.0f * s, 20.0f * s },
             juce::Justification::centredLeft);

    // 10. Close pill.
    const juce::Colour chrome(colours::chrome);
    const auto closeBox = closeBoxBounds();
    g.setColour(chrome.withAlpha(0.5f));
    // The radius is half the 36-unit height, which makes the ends round; the outline stays one
    // unit thick at any chrome scale.
    g.drawRoundedRectangle(closeBox, 18.0f * s, 1.0f);
    const auto closeText = strings::closeLabel + glyphs::times();
    g.setColour(chrome);
    drawText(g, closeText, monoFont(12.0f * s, 2.4f * s, closeText), closeBox, juce::Justification::centred);

    // 11. Tuning button.
    const auto button = tuningButtonBounds();
    g.setColour(juce::Colour(colours::buttonFill).withAlpha(0.94f));
    g.fillRoundedRectangle(button, 16.0f * s);
    g.setColour(chrome.withAlpha(0.35f));
    g.drawRoundedRectangle(button, 16.0f * s, 1.0f);
    // Looked up at each paint, so a menu choice shows up with the repaint that follows it.
    const auto buttonText = glyphs::tuningName(findTuningRow(processor.getTuningIndex())).toUpperCase() + "  " + glyphs::dropTriangle();
    g.setColour(chrome);
    drawText(g, buttonText, monoFont(11.0f * s, 2.2f * s, buttonText), button, juce::Justification::centred);
}

} // namespace board
