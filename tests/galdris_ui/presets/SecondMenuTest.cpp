/*
 * Tests the second-amp card inside a whole pedal and face: which knobs are enabled, what their
 * readouts say, how they are bound and placed, what RESET restores, which presses close the card
 * and how it paints. Parameters are set through the rig as a host would set them. The enabled
 * state follows on the face's next tick, so tests that depend on it set the mode first, tick, and
 * then look. RESET is also run without a card, on a small processor that has just two of the
 * parameters.
 */
#include "galdris_ui/presets/SecondMenu.h"
#include "tests/galdris_ui/face/FaceTestSupport.h"
#include "tests/galdris_ui/face/FaceUiSupport.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
// The parameter ids in knob order: the same index selects the id here, the knob in getKnob and the
// readout in valueText, so the order must match the card's.
constexpr std::array<const char*, 9> ids { "time", "feel", "tune", "attack", "hand", "pickup", "auto", "levelb", "mix" };

struct SecondCard : ::testing::Test
{
    galdris_ui::SecondMenu& card() { return *rig.face->getSecondCard(); }
    galdris_ui_test::FaceRig rig;
};

// Which knobs act depends on the second-amp mode and on AUTO; host automation of either
// reaches the card on the face's next tick.
TEST_F(SecondCard, KnobsAreEnabledOnlyWhereTheyAct)
{
    // The later rows step back from two players to two amps to one with AUTO still on, so knobs
    // must be disabled again as well as enabled. AUTO's own knob (index 6) stays enabled while
    // AUTO is on, or it could not be turned back down from the card.
    const struct
    {
        int mode;
        float automatic;
        const char* enabled; // one letter a knob, in knob order: 1 enabled, 0 not
    } cases[] = {
        { 0, 0.0f, "000000001" }, // one amp: only MIX
        { 1, 0.0f, "000000011" }, // two amps: LEVEL and MIX
        { 2, 0.0f, "111111111" }, // two players, AUTO off: all nine
        { 2, 0.5f, "000000111" }, // AUTO on: not the six nuance knobs
        { 1, 0.5f, "000000011" },
        { 0, 0.5f, "000000001" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.automatic));
        rig.setPlain("second", static_cast<float>(c.mode));
        rig.setPlain("auto", c.automatic);
        // The card takes up the new mode and AUTO value on this tick; without it the loop below
        // would compare the previous row's state.
        rig.face->tickForTesting();
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(card().getKnob(i).isEnabled(), c.enabled[i] == '1') << ids[static_cast<size_t>(i)];
    }
}

TEST_F(SecondCard, ReadoutsSayWhatEachKnobDoesInPlainWords)
{
    // Read before any parameter is touched, so these are the readouts of the default values.
    const char* defaults[] = { "8 ms behind", "4.0 ms", "5.0 cents", "1.2 dB", "as you", "as you", "0%", "0.0 dB", "100" };
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(card().valueText(i), defaults[i]) << ids[static_cast<size_t>(i)];

    // Values are rounded before the wording is chosen. TIME at 29.96 rounds to 30.0 and drops the
    // ".0", while 12.5 keeps its decimal. FEEL at 0.04 rounds to zero and so reads "locked to
    // you", PICKUP at -0.004 is -0.4%, rounds to 0 and reads "as you", and LEVEL at -0.04 must not
    // read "-0.0 dB".
    const struct
    {
        int knob;
        float value;
        const char* text;
    } cases[] = {
        { 0, 10.0f, "10 ms behind" },  { 0, 12.5f, "12.5 ms behind" }, { 0, 29.96f, "30 ms behind" },
        { 0, 4.0f, "4 ms behind" },    { 1, 0.0f, "locked to you" },   { 1, 0.04f, "locked to you" },
        { 1, 12.0f, "12.0 ms" },       { 2, 0.0f, "in tune" },         { 2, 7.3f, "7.3 cents" },
        { 3, 0.0f, "even" },           { 3, 6.0f, "6.0 dB" },          { 4, 2.0f, "+2.0 dB harder" },
        { 4, -3.0f, "-3.0 dB softer" }, { 4, 0.04f, "as you" },        { 5, 0.35f, "35% brighter" },
        { 5, -0.2f, "20% rounder" },   { 5, -0.004f, "as you" },       { 6, 0.25f, "25%" },
        { 6, 1.0f, "100%" },           { 7, 0.04f, "0.0 dB" },         { 7, -0.04f, "0.0 dB" },
        { 7, 1.5f, "+1.5 dB" },        { 7, -3.0f, "-3.0 dB" },        { 8, 0.5f, "50" },
        { 8, 0.0f, "0" },
    };
    for (const auto& c : cases)
    {
        rig.setPlain(ids[static_cast<size_t>(c.knob)], c.value);
        EXPECT_EQ(card().valueText(c.knob), c.text) << ids[static_cast<size_t>(c.knob)] << " at " << c.value;
    }
    // One past the last knob gives an empty text instead of reading out of range.
    EXPECT_EQ(card().valueText(9), "");
}

TEST_F(SecondCard, KnobsAreBoundToTheirParametersAndPlacedFromTheLayout)
{
    for (size_t i = 0; i < ids.size(); ++i)
    {
        auto& knob = card().getKnob(static_cast<int>(i));
        auto& parameter = rig.parameter(ids[i]);
        EXPECT_DOUBLE_EQ(knob.getMinimum(), parameter.getNormalisableRange().start) << ids[i];
        EXPECT_DOUBLE_EQ(knob.getMaximum(), parameter.getNormalisableRange().end) << ids[i];
        // A quarter of the normalised travel, converted to plain units because that is what the
        // slider's own range is in.
        const float target = parameter.convertFrom0to1(0.25f);
        // Synchronous notification runs the slider's listeners before the call returns, so the
        // parameter can be read on the next line.
        knob.setValue(target, juce::sendNotificationSync);
        EXPECT_NEAR(rig.plain(ids[i]), target, 0.01) << ids[i];
        EXPECT_EQ(knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        // Compares addresses: the card's knobs must share the very look object of the face's
        // knobs, not an equal copy.
        EXPECT_EQ(&knob.getLookAndFeel(), &rig.face->getKnob(0).getLookAndFeel()) << "the face's brass look";
    }
    // The lower pairs mirror each other about x 190: LEVEL's centre is 101 + 24 = 125 and MIX's is
    // 231 + 24 = 255, each 65 away. Moving one of a pair means moving the other.
    const struct
    {
        juce::Component* what;
        juce::Rectangle<int> bounds;
    } places[] = {
        { &card().getKnob(0), { 63, 211, 58, 58 } },  { &card().getKnob(6), { 269, 299, 58, 58 } },
        { &card().getKnob(7), { 101, 528, 48, 48 } }, { &card().getKnob(8), { 231, 528, 48, 48 } },
        { &card().getResetButton(), { 40, 642, 84, 22 } }, { &card().getDoneButton(), { 256, 642, 84, 22 } },
    };
    for (const auto& p : places)
        EXPECT_EQ(p.what->getBounds(), p.bounds) << p.what->getName();
}

TEST_F(SecondCard, ResetRestoresAllNineWithOneGestureEach)
{
    // Moves every parameter first, so that a reset which skips one shows up below.
    for (const char* id : ids)
        rig.parameter(id).setValueNotifyingHost(0.9f);
    const int before = rig.gestures.ends.load();
    galdris_ui_test::pressCentre(card().getResetButton());
    // Counted as a difference, so gestures made before the press do not matter. Nine ends for nine
    // parameters means one undo or automation step for each.
    EXPECT_EQ(rig.gestures.ends.load() - before, 9);
    // Every gesture begun must also be ended, or a host would go on treating the parameter as
    // held.
    EXPECT_EQ(rig.gestures.begins.load(), rig.gestures.ends.load());
    for (const char* id : ids)
        EXPECT_FLOAT_EQ(rig.parameter(id).getValue(), rig.parameter(id).getDefaultValue()) << id;
    EXPECT_EQ(card().valueText(0), "8 ms behind");
}

// A host or an older layout may lack some of the card's parameters: RESET leaves those out.
TEST(SecondMenuReset, SkipsAMissingParameter)
{
    // Has two of the card's nine parameters, so looking up the other seven by id gives null.
    struct Partial : juce::AudioProcessor
    {
        Partial()
            : parameters(*this, nullptr, "PARAMS",
                         { std::make_unique<juce::AudioParameterFloat>("time", "Time", 4.0f, 30.0f, 8.0f),
                           std::make_unique<juce::AudioParameterFloat>("mix", "Mix", 0.0f, 1.0f, 1.0f) })
        {
        }
        // These overrides are here because AudioProcessor declares them pure virtual; the test
        // itself needs just the parameters.
        const juce::String getName() const override { return "partial"; }
        void prepareToPlay(double, int) override {}
        void releaseResources() override {}
        void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram(int) override {}
        const juce::String getProgramName(int) override { return {}; }
        void changeProgramName(int, const juce::String&) override {}
        void getStateInformation(juce::MemoryBlock&) override {}
        void setStateInformation(const void*, int) override {}

        juce::AudioProcessorValueTreeState parameters;
    } partial;
    galdris_ui_test::GestureCounter gestures;
    partial.addListener(&gestures);
    // Away from both defaults in normalised terms: "time" defaults to (8 - 4) / 26, about 0.15,
    // and "mix" to 1.
    for (const char* id : { "time", "mix" })
        partial.parameters.getParameter(id)->setValueNotifyingHost(0.2f);
    galdris_ui::resetSecondParameters(partial.parameters);
    // One gesture for each parameter that exists and none for the seven that do not.
    EXPECT_EQ(gestures.ends.load(), 2);
    for (const char* id : { "time", "mix" })
        EXPECT_FLOAT_EQ(partial.parameters.getParameter(id)->getValue(),
                        partial.parameters.getParameter(id)->getDefaultValue())
            << id;
    // The counter is declared after the processor and so destroyed before it; left registered, it
    // would be a dangling listener.
    partial.removeListener(&gestures);
}

TEST_F(SecondCard, DoneOrAPressOnTheVeilClosesTheCardButAPressInsideDoesNot)
{
    const struct
    {
        const char* what;
        std::function<void(galdris_ui::SecondMenu&)> act;
        bool closes;
    } cases[] = {
        { "DONE", [](galdris_ui::SecondMenu& m) { galdris_ui_test::pressCentre(m.getDoneButton()); }, true },
        { "the veil above the card", [](galdris_ui::SecondMenu& m) { galdris_ui_test::press(m, { 190.0f, 60.0f }); }, true },
        { "the veil beside the card", [](galdris_ui::SecondMenu& m) { galdris_ui_test::press(m, { 10.0f, 400.0f }); }, true },
        { "the card between its knobs", [](galdris_ui::SecondMenu& m) { galdris_ui_test::press(m, { 250.0f, 470.0f }); }, false },
        { "the card's corner", [](galdris_ui::SecondMenu& m) { galdris_ui_test::press(m, { 27.0f, 126.0f }); }, false },
        { "RESET", [](galdris_ui::SecondMenu& m) { galdris_ui_test::pressCentre(m.getResetButton()); }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Every case opens the card through its door, as a user would.
        galdris_ui_test::pressCentre(rig.face->getSecondDoor());
        ASSERT_TRUE(card().isVisible());
        EXPECT_TRUE(card().getWantsKeyboardFocus());
        EXPECT_EQ(rig.face->getIndexOfChildComponent(&card()), rig.face->getNumChildComponents() - 1);
        rig.face->tickForTesting();
        // The baseline is taken after a tick. No tick follows the action, so a longer list below
        // must come from closing the card itself.
        const int repaints = static_cast<int>(rig.face->lastTickRepaints().size());
        c.act(card());
        EXPECT_EQ(card().isVisible(), ! c.closes);
        if (c.closes)
        {
            EXPECT_GT(static_cast<int>(rig.face->lastTickRepaints().size()), repaints) << "the face repaints";
        }
        // Closes the card after the cases that leave it open, so that the next one starts from a
        // closed card.
        card().setVisible(false);
    }
}

// The veil darkens the face, the card is its own dark fill, and a disabled knob's label greys.
TEST_F(SecondCard, PaintsTheVeilTheCardAndDimsDisabledLabels)
{
    rig.setPlain("second", 2.0f);
    rig.face->tickForTesting();
    // Rendered over white, so the veil's darkening can be measured against a known bright
    // background.
    const auto lit = galdris_ui_test::render(card(), juce::Colours::white);
    rig.setPlain("second", 0.0f);
    rig.face->tickForTesting();
    const auto dim = galdris_ui_test::render(card(), juce::Colours::white);

    const auto veil = lit.getPixelAt(5, 5);
    EXPECT_LT(galdris_ui_test::brightness(veil), 100.0f) << veil.toDisplayString(true);
    EXPECT_TRUE(galdris_ui_test::nearColour(lit.getPixelAt(300, 600), 0x18, 0x14, 0x12, 2))
        << lit.getPixelAt(300, 600).toDisplayString(true);

    // TIME's label: brightest ink under the knob, lit against dimmed.
    const auto brightest = [](const juce::Image& image, juce::Rectangle<int> area)
    {
        float best = 0.0f;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                best = juce::jmax(best, galdris_ui_test::brightness(image.getPixelAt(x, y)));
        return best;
    };
    // Each area sits just under its knob: TIME's knob is centred on x 63 + 29 = 92 and ends at y
    // 269, and its label area is centred on 92 and starts at 273.
    const juce::Rectangle<int> timeLabel(70, 273, 44, 10), mixLabel(235, 580, 40, 10);
    EXPECT_GT(brightest(lit, timeLabel), 200.0f);
    EXPECT_LT(brightest(dim, timeLabel), brightest(lit, timeLabel) - 40.0f);
    EXPECT_GT(brightest(dim, mixLabel), 200.0f) << "MIX is always enabled";
}
} // namespace
