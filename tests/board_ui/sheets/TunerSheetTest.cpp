/*
 * Checks the tuner from its text and arithmetic up to the painted sheet. Note names, synthetic
 * readings and the needle's motion are tested as plain values, with the needle stepped by explicit
 * times instead of a clock. The sheet tests go through OpenTuner, which makes an editor with an
 * optional synthetic frequency and opens the tuner, and then follow clicks, keys and menu results
 * to the board's tuner state and settings. The last tests compare pixels, so they first pump the
 * message loop to let the needle move and then paint without pumping.
 */
#include "board/TuningPreset.h"
#include "board_ui/look/Glyphs.h"
#include "board_ui/look/Palette.h"
#include "board_ui/sheets/TunerSheet.h"
#include "tests/board_ui/BoardUiSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>

namespace
{
using namespace board_ui_test;
using board::tuner::Needle;

// Just under 1/60 s, the longest time one step integrates, so a regular tick is not shortened.
constexpr double kTick = 0.016;

// The target is fixed at note 40, the low E, and the fields not set here keep their defaults.
// Deviation and flag are independent, so a test can ask for 20 cents off and in tune at once.
TunerReading pitched(float cents, bool inTune = false)
{
    TunerReading reading;
    reading.hasPitch = true;
    reading.targetNote = 40;
    reading.centsFromTarget = cents;
    reading.inTune = inTune;
    return reading;
}

TEST(TunerNames, MenuItemsAndSpellingsByteForByte)
{
    // A hex escape takes in every hex digit after it, and the note letters A to F are hex digits.
    // Each escape here is therefore followed by a space, another escape or the closing quote; keep
    // it so when editing.
    const char* expected[] = { "E Standard  \xC2\xB7  E A D G B E",
                               "E\xE2\x99\xAD Standard  \xC2\xB7  E\xE2\x99\xAD A\xE2\x99\xAD D\xE2\x99\xAD G\xE2\x99\xAD B\xE2\x99\xAD E\xE2\x99\xAD",
                               "Drop D  \xC2\xB7  D A D G B E" };
    for (int choice = 0; choice < 3; ++choice)
    {
        // The loop counts tuning choices, not table rows, so each one is looked up before a
        // function that takes a row is called.
        const int row = findTuningRow(choice);
        EXPECT_STREQ(board::tuner::menuItemText(row).toRawUTF8(), expected[choice]) << choice;
        EXPECT_EQ(board::tuner::usesFlatSpelling(row), choice != 0) << choice;
    }
    // A row with a string above standard (Open E) keeps sharps, so does a seven-string row.
    for (int row = 0; row < kNumTunings; ++row)
    {
        if (juce::String(kTunings[static_cast<size_t>(row)].id) == "openE" || kTunings[static_cast<size_t>(row)].sevenString)
        {
            EXPECT_FALSE(board::tuner::usesFlatSpelling(row)) << kTunings[static_cast<size_t>(row)].id;
        }
    }

    // The tables differ only at 1 and 6, and wrap with a true modulo below 0.
    const auto flat = board::glyphs::flat(), sharp = board::glyphs::sharp();
    // Names depend on the note modulo 12: 61 gives 1 and 66 gives 6, where the two tables differ.
    // 63 gives 3, which is spelled with a flat even in the sharp table.
    EXPECT_EQ(board::tuner::sharpName(61), "C" + sharp);
    EXPECT_EQ(board::tuner::flatName(61), "D" + flat);
    EXPECT_EQ(board::tuner::sharpName(66), "F" + sharp);
    EXPECT_EQ(board::tuner::flatName(66), "G" + flat);
    EXPECT_EQ(board::tuner::sharpName(63), "E" + flat);
    // The C++ remainder of -1 by 12 is -1, which would index before the table; the true modulo
    // gives 11, the B. In the same way -6 gives 6 and -12 gives 0.
    EXPECT_EQ(board::tuner::sharpName(-1), "B");
    EXPECT_EQ(board::tuner::flatName(-6), "G" + flat);
    EXPECT_EQ(board::tuner::sharpName(-12), "C");
}

TEST(TunerSynthetic, ToneReadsAgainstTheTuningsStrings)
{
    // 82.41 Hz is the low E, MIDI note 40. Strings are numbered from the highest, so it is string
    // 6.
    const auto reading = board::tuner::syntheticReading({}, 82.41, findTuningRow(0));
    EXPECT_TRUE(reading.hasPitch);
    EXPECT_EQ(reading.targetNote, 40);
    EXPECT_EQ(reading.stringNumber, 6);
    EXPECT_LE(std::abs(reading.centsFromTarget), 1.0f);
    EXPECT_TRUE(reading.inTune);
    EXPECT_EQ(reading.inTuneCount, 0);

    // Halfway between D3 (50) and G3 (55) the lower string wins; 90 Hz is far sharp of low E.
    const double between = 440.0 * std::pow(2.0, (52.5 - 69.0) / 12.0);
    EXPECT_EQ(board::tuner::syntheticReading({}, between, findTuningRow(0)).targetNote, 50);
    // 1200 * log2(90 / 82.41) is about 152 cents, or note 41.5. That is still nearer to E at 40
    // than to A at 45, so the target stays E while the deviation goes well beyond a semitone.
    const auto sharpE = board::tuner::syntheticReading({}, 90.0, findTuningRow(0));
    EXPECT_EQ(sharpE.targetNote, 40);
    EXPECT_GT(sharpE.centsFromTarget, 50.0f);
    EXPECT_FALSE(sharpE.inTune);

    struct Case
    {
        const char* text;
        double frequency;
    };
    // Whatever is not a finite positive number gives 0.0. The text "1e400" is a well-formed number
    // but exceeds the range of a double.
    const Case cases[] = { { "82.41", 82.41 }, { "inf", 0.0 }, { "nan", 0.0 }, { "1e400", 0.0 }, { "-82", 0.0 }, { "0", 0.0 }, { "hz", 0.0 } };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(board::tuner::parseSyntheticFrequency(c.text), c.frequency) << c.text;
}

// Runs 16 ms ticks from `start` for `seconds`, calling `check(time since start, needle)` after each.
template <typename Check>
void run(Needle& needle, const TunerReading& reading, double start, double seconds, Check check)
{
    // The small allowance keeps the last tick when the added-up time lands a hair above `seconds`;
    // 0.096, for example, must give six ticks.
    for (double t = kTick; t <= seconds + 1e-9; t += kTick)
    {
        needle.step(reading, start + t);
        check(t, needle);
    }
}

TEST(TunerNeedle, TimeStallsAndTheOnsetHold)
{
    Needle needle;
    // A step at the very time of the restart has no duration and is ignored, so it does not start
    // the onset either.
    needle.restart(10.0);
    needle.step(pitched(20.0f), 10.0); // no time passed
    EXPECT_FALSE(needle.hadPitch);

    needle.step(pitched(20.0f), 10.05); // onset
    // Six ticks end 96 ms after the onset, still inside the hold, so the needle has to stay at
    // exactly 0.
    run(needle, pitched(20.0f), 10.05, 0.096, [](double, const Needle& n) { EXPECT_EQ(n.position, 0.0); });

    // A 0.5 s stall integrates what one 1/60 s step does.
    Needle stalled = needle, regular = needle;
    // Both copies leave the hold with this step, the regular one at 96 + 16.7 = 112.7 ms after the
    // onset. Equal results then show that the stall's length was cut to one step, so the needle
    // does not leap after a blocked message loop.
    stalled.step(pitched(20.0f), needle.lastStepTime + 0.5);
    regular.step(pitched(20.0f), needle.lastStepTime + 1.0 / 60.0);
    EXPECT_GT(stalled.position, 0.0);
    EXPECT_NEAR(stalled.position, regular.position, 1e-9);
    EXPECT_NEAR(stalled.speed, regular.speed, 1e-9);
}

TEST(TunerNeedle, SlowSpringSettlesWithoutOvershootAndClampsAtTheEnd)
{
    Needle needle;
    needle.restart(0.0);
    needle.step(pitched(20.0f), kTick); // onset at 16 ms
    double previous = 0.0;
    // The run starts at the onset, so t is the time since then: 0.1 s of hold, 0.4 s to settle and
    // 0.3 s more to see that it stays. Each position is compared with the one before, which rules
    // out swinging back as well as passing 20.
    run(needle, pitched(20.0f), kTick, 0.1 + 0.4 + 0.3, [&](double t, const Needle& n) {
        EXPECT_LE(n.position, 20.0 + 1e-9) << t;
        EXPECT_GE(n.position, previous - 1e-9) << t;
        previous = n.position;
        if (t >= 0.5 - 1e-9)
        {
            EXPECT_NEAR(n.position, 20.0, 0.5) << t;
        }
    });

    // A deviation of 80 cents is beyond the scale, so the needle comes to rest at its end, 50.
    // Starting from lastStepTime keeps the needle's time running forward.
    run(needle, pitched(80.0f), needle.lastStepTime, 1.5, [](double, const Needle&) {});
    EXPECT_NEAR(needle.position, 50.0, 0.01);

    // Without pitch the position stays and the speed decays by 0.8 a tick.
    needle.speed = 10.0;
    const double position = needle.position;
    // The speed was set by hand because the settled spring has almost none left to decay. The
    // position must not move at all, although the speed is 10 before the step and 8 after it.
    needle.step(TunerReading {}, needle.lastStepTime + kTick);
    EXPECT_EQ(needle.position, position);
    EXPECT_DOUBLE_EQ(needle.speed, 8.0);
}

TEST(TunerNeedle, InTuneSnapsThroughZeroWithTheFastSpring)
{
    Needle needle;
    needle.restart(0.0);
    // The state is written directly: the needle is already out at 20 and the pitch began 5 s
    // before the run, so no onset hold delays the first tick.
    needle.position = 20.0;
    needle.hadPitch = true;
    needle.onsetTime = -5.0;
    double crossedAt = -1.0, deepest = 0.0;
    // The reading still says 20 cents, yet the needle must go to 0, because an in-tune latch
    // replaces the measured deviation as its goal.
    run(needle, pitched(20.0f, true), 0.0, 0.5, [&](double t, const Needle& n) {
        EXPECT_TRUE(n.latched);
        if (crossedAt < 0.0 && n.position < 0.0)
            crossedAt = t;
        deepest = std::min(deepest, n.position);
        if (t >= 0.1 - 1e-9)
        {
            EXPECT_LE(std::abs(n.position), 0.5) << t;
        }
    });
    // The snap is meant to be seen: the needle passes 0 within 60 ms, swings 1 to 3 cents beyond
    // and is back within half a cent from 100 ms on.
    EXPECT_GT(crossedAt, 0.0);
    EXPECT_LE(crossedAt, 0.06);
    EXPECT_GE(-deepest, 1.0);
    EXPECT_LE(-deepest, 3.0);

    needle.step(pitched(20.0f, false), needle.lastStepTime + kTick);
    EXPECT_FALSE(needle.latched) << "losing the flag clears the latch at once";
}

// The variable is set, or cleared of any value from outside, before makeEditor runs, and is
// cleared again before the tuner opens, so the editor has to pick it up while it is being made.
// `rig` must stay declared before `sheet`, whose reference is taken from the rig's editor.
struct OpenTuner
{
    EditorRig rig;
    board::TunerSheet& sheet;
    explicit OpenTuner(const char* hz = nullptr)
        : rig((hz != nullptr ? setVariable("QUORVANE_BOARD_TUNER_HZ", hz) : clearVariable("QUORVANE_BOARD_TUNER_HZ"), makeEditor())),
          sheet(rig.editor->getTunerSheet())
    {
        clearVariable("QUORVANE_BOARD_TUNER_HZ");
        rig.editor->openTuner();
    }
};

TEST(TunerSheet, GeometryAndReleasesAt1280x800)
{
    OpenTuner tuner;
    auto& sheet = tuner.sheet;
    ASSERT_EQ(sheet.getBounds(), juce::Rectangle<int>(0, 0, 1280, 800));
    EXPECT_EQ(sheet.closeBoxBounds(), juce::Rectangle<float>(1132, 22, 112, 36));
    EXPECT_EQ(sheet.tuningButtonBounds(), juce::Rectangle<float>(545, 744, 190, 32));
    EXPECT_NEAR(sheet.ringOuterRadius(), 264.2f, 0.05f);

    struct Case
    {
        const char* what;
        juce::Point<float> at;
        bool drag, closes;
    };
    // The ring's outer radius is 264.2 around (640, 400), so 255 to the right is still on it and
    // 270 below is outside. A plain click outside the ring closes the sheet, as does one on the
    // pill.
    const Case cases[] = {
        { "close pill", { 1188, 40 }, false, true },       { "on the ring", { 640 + 255, 400 }, false, false },
        { "below the ring", { 640, 400 + 270 }, false, true }, { "far corner", { 100, 100 }, false, true },
        { "drag ending in the pill", { 1188, 40 }, true, false },
    };
    for (const auto& c : cases)
    {
        // Opened again for each case, since several of them close the sheet.
        tuner.rig.editor->openTuner();
        ASSERT_TRUE(tuner.rig.board->isTunerActive());
        Mouse mouse(sheet);
        mouse.press(c.drag ? juce::Point<float>(600, 300) : c.at);
        if (c.drag)
            mouse.drag(c.at);
        mouse.release(c.at);
        EXPECT_EQ(! sheet.isVisible(), c.closes) << c.what;
        EXPECT_EQ(! tuner.rig.board->isTunerActive(), c.closes) << c.what;
    }

    tuner.rig.editor->openTuner();
    // Escape with a modifier is left unhandled and must not close the sheet.
    EXPECT_FALSE(sheet.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_TRUE(sheet.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_FALSE(tuner.rig.board->isTunerActive());
}

// Opening the menu itself needs a desktop window (xvfb answers its window with X BadAtom).
TEST(TunerSheet, TuningMenuResult)
{
    OpenTuner tuner;
    auto& board = *tuner.rig.board;
    board.setTuningPreset(0);

    // 0 is what a menu returns when it is dismissed without a choice. Real results count from 1,
    // so 3 selects index 2, and the setting stores the tuning's id instead of its index.
    tuner.sheet.applyMenuResult(0);
    EXPECT_EQ(board.getTuningIndex(), 0);
    tuner.sheet.applyMenuResult(3);
    EXPECT_EQ(board.getTuningIndex(), 2);
    EXPECT_EQ(board.getSettings().getValue("tunerTuning"), "dropD");
    board.setTuningPreset(0);
}

TEST(TunerSheet, DeletingTheEditorWhileOpenUnmutesTheBoard)
{
    OpenTuner tuner;
    ASSERT_TRUE(tuner.rig.board->isTunerActive());
    // The board outlives its editor, so the sheet has to end the tuner state as it goes. The
    // `sheet` reference in OpenTuner dangles from here on.
    tuner.rig.editor.reset();
    EXPECT_FALSE(tuner.rig.board->isTunerActive());
}

TEST(TunerSheet, NeedleColourAtProbesAfterASecond)
{
    struct Case
    {
        const char* hz;
        bool up; // probe up the dial's centre line, else to the right of the pivot
        juce::uint32 colour;
    };
    const Case cases[] = { { "82.41", true, board::palette::tuner::inTune }, { "90", false, board::palette::tuner::offTune } };
    for (const auto& c : cases)
    {
        OpenTuner tuner(c.hz);
        tuner.rig.board->setTuningPreset(0);
        // One second covers the onset hold and the settling, so the needle is at rest when it is
        // painted.
        pump(1000);
        auto& sheet = tuner.sheet;
        const float u = sheet.dialUnit();
        // In tune the needle stands upright, under a probe 100 units above the dial's centre. 90
        // Hz is about 152 cents sharp, which holds the needle at its right-hand end, so that probe
        // lies 100 units to the right of the pivot.
        const auto probe = c.up ? sheet.dialCentre().translated(0.0f, -100.0f * u) : sheet.pivot().translated(100.0f * u, 0.0f);
        const auto image = render(sheet, juce::String("tuner-") + c.hz);
        const auto pixel = image.getPixelAt(static_cast<int>(probe.x), static_cast<int>(probe.y));
        EXPECT_TRUE(near(rgbOf(pixel.getARGB()), rgbOf(c.colour), 10.0)) << c.hz;
    }
}

// The sheet painted over an opaque board-coloured ground, as the editor shows it, on a
// display of this many pixels a point.
juce::Image paintOverGround(board::TunerSheet& sheet, int scale = 1)
{
    juce::Image image(juce::Image::ARGB, sheet.getWidth() * scale, sheet.getHeight() * scale, true);
    juce::Graphics g(image);
    g.fillAll(juce::Colour(0xFF8A6A48));
    // The scale is put on the Graphics and not on the bounds, so the sheet keeps its size in
    // points while its images need more pixels.
    g.addTransform(juce::AffineTransform::scale(static_cast<float>(scale)));
    sheet.paintEntireComponent(g, false);
    return image;
}

// Gives the worst single difference, not an average, so one wrong pixel is enough to show. Both
// images must have the same size, as the loops follow the first.
int largestChannelDifference(const juce::Image& a, const juce::Image& b)
{
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            largest = std::max({ largest, std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                                 std::abs(p.getBlue() - q.getBlue()), std::abs(p.getAlpha() - q.getAlpha()) });
        }
    return largest;
}

// Painted from its kept images, the sheet gives the pixels of painting every layer: off tune
// and in tune (the glow lies between the backdrop and the dial), after a change of size, of
// display scale and of tuning, each of which changes what the images must show.
TEST(TunerSheet, CachedFramesMatchFullPaints)
{
    for (const char* hz : { "90", "82.41" })
    {
        OpenTuner tuner(hz);
        auto& sheet = tuner.sheet;
        tuner.rig.board->setTuningPreset(0);
        pump(400);
        struct Case
        {
            juce::Rectangle<int> size;
            int scale;
            int menuResult; // 0 keeps the tuning
        };
        // Each case changes one thing from the state before it: the size, then the scale, then the
        // tuning. A stale image therefore points to the one change that failed to renew it.
        const Case cases[] = { { { 0, 0, 1280, 800 }, 1, 0 }, { { 0, 0, 901, 563 }, 1, 0 }, { { 0, 0, 901, 563 }, 2, 0 },
                               { { 0, 0, 901, 563 }, 1, 3 } };
        for (const auto& c : cases)
        {
            const auto what = juce::String(hz) + " at " + c.size.toString() + " x" + juce::String(c.scale) + " menu "
                            + juce::String(c.menuResult);
            sheet.setBounds(c.size);
            sheet.applyMenuResult(c.menuResult);
            // The first paint has to renew outdated images, the second can reuse them, and the
            // third draws every layer. The message loop does not run in between, so the needle
            // stands still and all three show the same frame.
            const auto first = paintOverGround(sheet, c.scale);
            const auto kept = paintOverGround(sheet, c.scale);
            sheet.setCachingStaticLayers(false);
            const auto full = paintOverGround(sheet, c.scale);
            sheet.setCachingStaticLayers(true);
            // At 2 pixels a point a lone ring-edge pixel over the see-through shadow rounds by 2.
            const int allowed = c.scale == 1 ? 1 : 2;
            EXPECT_LE(largestChannelDifference(first, full), allowed) << what;
            EXPECT_LE(largestChannelDifference(kept, full), allowed) << what;
            (void) paintOverGround(sheet); // leaves images of 1 pixel a point for the next case
        }
        tuner.rig.board->setTuningPreset(0);
        // At 82.41 Hz the needle belongs at 0, so only the off-tune run can prove that it had
        // moved.
        if (juce::String(hz) == "90")
        {
            EXPECT_GT(sheet.needleState().position, 1.0) << "the frames showed a needle off its rest";
        }
    }
}
} // namespace
