/*
 * Checks the built-in microphone guard from its judgement to the card that reports it. A fake
 * flag, or an audio state with a probe, decides whether the input is built in; with a high-gain
 * pedal on as well, the board mutes and the editor shows the card, until it is dismissed,
 * overridden or the pedal goes off. The tests change these inputs and then call updateMicNotice or
 * let the message loop run, since the card follows the state at those moments. The fake variable
 * is set before the editor is made.
 */
#include "board/BoardProcessor.h"
#include "board_ui/look/BoardStrings.h"
#include "board_ui/sheets/BuiltInMicJudgement.h"
#include "board_ui/sheets/MicNotice.h"
#include "galdris/GaldrisProcessor.h"
#include "tests/board_ui/BoardUiSupport.h"
#include "tests/galdris/ModelTestFiles.h"

#include <gtest/gtest.h>

namespace
{
using namespace board_ui_test;

// Sets or clears the fake-microphone variable for one editor construction, then clears it.
struct FakeMic
{
    explicit FakeMic(const char* value)
    {
        if (value != nullptr)
            setVariable("QUORVANE_BOARD_FAKE_BUILTIN_MIC", value);
        else
            clearVariable("QUORVANE_BOARD_FAKE_BUILTIN_MIC");
    }
    ~FakeMic() { clearVariable("QUORVANE_BOARD_FAKE_BUILTIN_MIC"); }
};

void setSwitch(juce::AudioProcessorValueTreeState& parameters, const char* id, bool on)
{
    // The parameter takes normalised values, so 1 is on and 0 is off; the id has to name an
    // existing parameter.
    parameters.getParameter(id)->setValueNotifyingHost(on ? 1.0f : 0.0f);
}

// Loads an identity capture into slot 0 before setting the switch, then confirms through isActive
// that Galdris is in use. A failing ASSERT leaves just this helper, so the calling test goes on.
void engageGaldris(BoardProcessor& board)
{
    auto& galdris = *board.galdrisProcessor;
    const auto capture = model_files::writeJson("mic-identity.nam", model_files::identityNam(48000.0));
    ASSERT_TRUE(galdris.loadSlotFile(0, juce::File(juce::String(capture.string()))));
    setSwitch(galdris.parameters, "engaged", true);
    ASSERT_TRUE(galdris.isActive());
}

// The design point's editor pixel as a MicNotice-local point.
juce::Point<int> inNotice(BoardEditor& editor, juce::Point<float> design)
{
    return toPixel(editor, design) - editor.getMicNotice().getPosition();
}
} // namespace

TEST(MicJudgement, FakeFlagsThenTheStandaloneStateThenTheProbe)
{
    const auto yes = [](const juce::String&) { return true; };
    const auto no = [](const juce::String&) { return false; };
    const StandaloneAudioState alsa { true, "ALSA", "HDA Intel PCH, ALC3246 Analog" };
    // The flag rows come with a probe that says the opposite, and the refused states with a probe
    // that says yes, so the expected result can come only from the rule under test. A null probe
    // counts as no.
    const struct
    {
        const char* label;
        // The first flag forces built in, the second forces not built in; with neither set, the
        // state and the probe decide.
        board::MicFakes fakes;
        StandaloneAudioState state;
        board::MicProbe probe;
        bool builtIn;
    } cases[] = {
        { "fake 1 wins over everything", { true, false }, { false, "", "" }, no, true },
        { "fake 0", { false, true }, alsa, yes, false },
        { "plug-in host", {}, { false, "ALSA", "HDA Intel PCH, ALC3246 Analog" }, yes, false },
        { "no input name", {}, { true, "ALSA", "" }, yes, false },
        { "ASIO type", {}, { true, "ASIO", "Realtek ASIO" }, yes, false },
        { "a type containing ASIO", {}, { true, "Steinberg ASIO driver", "Mic" }, yes, false },
        { "probe says built in", {}, alsa, yes, true },
        { "probe says not", {}, alsa, no, false },
        { "no probe", {}, alsa, nullptr, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(board::judgeBuiltInMic(c.fakes, c.state, c.probe), c.builtIn) << c.label;

    juce::String asked;
    board::judgeBuiltInMic({}, alsa, [&](const juce::String& name) {
        asked = name;
        return false;
    });
    EXPECT_EQ(asked, alsa.inputDeviceName) << "the probe gets the input device name";
}

TEST(MicNotice, GeometryAndHitAreasFollowTheScale)
{
    for (const float k : { 1.0f, 1.6f })
    {
        SCOPED_TRACE(k);
        board::MicNotice notice;
        notice.setScale(k);
        notice.setSize(juce::roundToInt(420 * k), juce::roundToInt(178 * k));
        // Taken from the rounded size, since the layout follows the real bounds: at 1.6 the height
        // is 284.8, so h is 285 and the button starts at 285 - 73.6 = 211.4.
        const float w = static_cast<float>(notice.getWidth()), h = static_cast<float>(notice.getHeight());
        // At scale 1 the button starts at (420 - 230) / 2 = 95 across and 178 - 46 = 132 down.
        EXPECT_EQ(notice.buttonBounds(), juce::Rectangle<float>((w - 230 * k) / 2, h - 46 * k, 230 * k, 32 * k));
        EXPECT_EQ(notice.closeBounds(), juce::Rectangle<float>(w - 34 * k, 8 * k, 26 * k, 26 * k));

        const auto button = notice.buttonBounds().getCentre().toInt();
        const auto close = notice.closeBounds().getCentre().toInt();
        EXPECT_TRUE(notice.hitTest(button.x, button.y));
        EXPECT_TRUE(notice.hitTest(close.x, close.y));
        // The text and the corner must miss, so that clicks there pass through to what lies behind
        // the card.
        for (const auto text : { juce::Point<int>(juce::roundToInt(w / 2), juce::roundToInt(80 * k)), juce::Point<int>(5, 5),
                                 juce::Point<int>(juce::roundToInt(w / 2), juce::roundToInt(20 * k)) })
            EXPECT_FALSE(notice.hitTest(text.x, text.y)) << text.toString();

        int used = 0, dismissed = 0;
        notice.onUseAnyway = [&] { ++used; };
        notice.onDismiss = [&] { ++dismissed; };
        Mouse mouse(notice);
        mouse.press(button.toFloat());
        mouse.release(button.toFloat());
        mouse.press(close.toFloat());
        mouse.release(close.toFloat());
        mouse.release({ w / 2, 80 * k });
        EXPECT_EQ(used, 1);
        EXPECT_EQ(dismissed, 1);

        // Hover 1 stands for the button; leaving the card sets it back to 0.
        notice.mouseMove(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), button.toFloat(), {}, 0, 0, 0, 0, 0,
                                          &notice, &notice, juce::Time::getCurrentTime(), button.toFloat(),
                                          juce::Time::getCurrentTime(), 0, false));
        EXPECT_EQ(notice.getHover(), 1);
        notice.mouseExit(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0, 0, 0, 0, 0, &notice, &notice,
                                          juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 0, false));
        EXPECT_EQ(notice.getHover(), 0);
    }
}

TEST(MicNotice, MessageNamesTheEngagedHighGainPedals)
{
    FakeMic fake("1");
    auto rig = makeEditor();
    auto& editor = *rig.editor;
    auto& board = *rig.board;
    EXPECT_TRUE(board.isBuiltInMic());
    EXPECT_FALSE(editor.getMicNotice().isVisible()) << "no high-gain pedal is on";

    setSwitch(board.parameters, "dorne_on", true);
    editor.updateMicNotice();
    ASSERT_TRUE(editor.getMicNotice().isVisible());
    EXPECT_TRUE(board.isMicMuted());
    EXPECT_EQ(editor.getMicNotice().getMessage(),
              "Dorne is a high-gain pedal and can feed back loudly through the built-in mic, on speakers or headphones. "
              "Plug in an interface to play your guitar or synth through it.");
    EXPECT_EQ(editor.getMicNotice().getBounds(), editor.toEditor({ 350, 241, 420, 178 }));
    EXPECT_FLOAT_EQ(editor.getMicNotice().getScale(), editor.getScale());

    // A second pedal joins the first, so the message must turn to the plural in its verb, noun and
    // pronoun.
    engageGaldris(board);
    editor.updateMicNotice();
    EXPECT_EQ(editor.getMicNotice().getMessage(),
              "Dorne and Galdris are high-gain pedals and can feed back loudly through the built-in mic, on speakers or headphones. "
              "Plug in an interface to play your guitar or synth through them.");

    setSwitch(board.parameters, "dorne_on", false);
    editor.updateMicNotice();
    EXPECT_EQ(editor.getMicNotice().getMessage(), "Galdris" + juce::String(board::strings::micOnePedal));

    // Painted: the red border and the dark card inside it.
    const auto image = render(editor, "quorvane-micnotice");
    const auto notice = editor.getMicNotice().getBounds();
    // The border is read from a single pixel just inside the top edge; the card's own colour is
    // read 40 px in from the left, clear of the border.
    EXPECT_TRUE(near(meanAround(image, { notice.getCentreX(), notice.getY() + 1 }, 0), rgbOf(0xFFC22A1F), 40.0));
    EXPECT_TRUE(near(meanAround(image, { notice.getX() + 40, notice.getCentreY() }, 1), { 18, 13, 9 }, 8.0));
}

TEST(MicNotice, DismissUseAnywayAndPedalChangesFollowTheGuard)
{
    FakeMic fake("1");
    auto rig = makeEditor();
    auto& editor = *rig.editor;
    auto& board = *rig.board;
    auto& notice = editor.getMicNotice();
    setSwitch(board.parameters, "dorne_on", true);
    editor.updateMicNotice();
    ASSERT_TRUE(notice.isVisible());

    // The cross keeps it hidden while the guard is on, tick after tick.
    notice.onDismiss();
    EXPECT_FALSE(notice.isVisible());
    EXPECT_TRUE(editor.isMicDismissed());
    // At roughly four ticks a second, 600 ms lets the watch run about twice, so a card that came
    // back would be seen.
    pump(600);
    EXPECT_FALSE(notice.isVisible());
    EXPECT_TRUE(board.isMicMuted()) << "closing the card does not unmute";

    // Dorne off: the watch hides it within a tick and forgets the dismissal; on again shows it.
    setSwitch(board.parameters, "dorne_on", false);
    // The dismissal is dropped in a tick that finds no high-gain pedal on. Waiting for a fresh
    // tick makes sure that state is seen; switched back on too early, Dorne would look as if it
    // had stayed on and the card would remain hidden.
    const int ticks = editor.getMicTicks();
    ASSERT_TRUE(pumpUntil([&] { return editor.getMicTicks() > ticks; }, 1000));
    EXPECT_FALSE(editor.isMicDismissed());
    setSwitch(board.parameters, "dorne_on", true);
    ASSERT_TRUE(pumpUntil([&] { return notice.isVisible(); }, 1000));

    // USE THE MIC ANYWAY: the override is set and the card goes.
    notice.onUseAnyway();
    EXPECT_TRUE(board.isMicOverride());
    EXPECT_FALSE(board.isMicMuted());
    EXPECT_FALSE(notice.isVisible());
    pump(300);
    EXPECT_FALSE(notice.isVisible());
}

TEST(MicNotice, ANotBuiltInJudgementClearsTheOverride)
{
    FakeMic fake(nullptr);
    auto rig = makeEditor();
    auto& editor = *rig.editor;
    auto& board = *rig.board;
    // The probe captures this by reference, so changing it later changes what the next judgement
    // finds.
    bool builtIn = true;
    editor.setMicSourcesForTesting([] { return StandaloneAudioState { true, "ALSA", "HDA Intel PCH, ALC3246 Analog" }; },
                                   [&](const juce::String&) { return builtIn; });
    setSwitch(board.parameters, "dorne_on", true);
    editor.updateMicNotice();
    ASSERT_TRUE(editor.getMicNotice().isVisible());
    editor.getMicNotice().onUseAnyway();
    ASSERT_TRUE(board.isMicOverride());

    // The input is judged again about once a second: every fourth call.
    builtIn = false;
    // A call made at a count divisible by four judges the input. From a count of 1, three calls
    // bring it to 4 and the next one judges; until then the old result and the override stand.
    while (editor.getMicTicks() % 4 != 0)
        editor.updateMicNotice();
    EXPECT_TRUE(board.isMicOverride()) << "not judged yet";
    editor.updateMicNotice();
    EXPECT_FALSE(board.isBuiltInMic());
    EXPECT_FALSE(board.isMicOverride());

    builtIn = true;
    while (editor.getMicTicks() % 4 != 0)
        editor.updateMicNotice();
    editor.updateMicNotice();
    // The override was cleared and not just paused, so the card comes back without any pedal being
    // switched.
    EXPECT_TRUE(editor.getMicNotice().isVisible()) << "a built-in input again mutes and shows the card";
}

TEST(MicNotice, ClicksOnTheCardTextReachTheTileBelow)
{
    FakeMic fake("1");
    auto rig = makeEditor();
    auto& editor = *rig.editor;
    editor.setVisible(true); // for hit testing; no desktop window
    setSwitch(rig.board->parameters, "dorne_on", true);
    editor.updateMicNotice();
    ASSERT_TRUE(editor.getMicNotice().isVisible());

    // Slot 1's tile lies under the card's left text.
    const auto text = toPixel(editor, { 450, 300 });
    // The point is (100, 59) in the card's design units, above the button's top at 132; the card
    // refuses the hit there, so the search goes on to the tile.
    EXPECT_EQ(editor.getComponentAt(text), &editor.getTile(editor.kindInSlot(1)));
    // In the card this is (210, 149), inside the button, which runs from 132 to 164 downwards.
    const auto button = toPixel(editor, { 560, 390 });
    EXPECT_EQ(editor.getComponentAt(button), &editor.getMicNotice());
    EXPECT_TRUE(editor.getMicNotice().hitTest(inNotice(editor, { 560, 390 }).x, inNotice(editor, { 560, 390 }).y));
}

TEST(MicNotice, APlugInBoardWithoutFakeFlagsNeverShowsIt)
{
    FakeMic fake(nullptr);
    setVariable("QUORVANE_BOARD_COACH", "0");
    // The board is declared before the editor so that it is destroyed after it, as a processor
    // must outlive its editor.
    auto board = quorvane_test::makePluginBoard();
    std::unique_ptr<BoardEditor> editor(dynamic_cast<BoardEditor*>(board->createEditor()));
    ASSERT_NE(editor, nullptr);
    setSwitch(board->parameters, "dorne_on", true);
    // Eight calls take in two judgements at one in four, so a later one cannot bring the card up
    // unnoticed.
    for (int i = 0; i < 8; ++i)
        editor->updateMicNotice();
    EXPECT_FALSE(board->isBuiltInMic());
    EXPECT_FALSE(board->isMicMuted());
    EXPECT_FALSE(editor->getMicNotice().isVisible());
}

TEST(MicNotice, FakeZeroIsNeverBuiltIn)
{
    // The state and the probe set below both point to a built-in mic, so it is the zero flag that
    // keeps the card away.
    FakeMic fake("0");
    auto rig = makeEditor();
    rig.editor->setMicSourcesForTesting([] { return StandaloneAudioState { true, "ALSA", "HDA Intel PCH, ALC3246 Analog" }; },
                                        [](const juce::String&) { return true; });
    setSwitch(rig.board->parameters, "dorne_on", true);
    rig.editor->updateMicNotice();
    EXPECT_FALSE(rig.board->isBuiltInMic());
    EXPECT_FALSE(rig.editor->getMicNotice().isVisible());
}
