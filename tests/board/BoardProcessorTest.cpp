/*
 * Covers the board as a host and an editor see it: identity, bus layouts, latency, microphone
 * muting and the two editor windows. Most tests change state through parameters or setters and
 * read it back through queries, without running audio. The amp pedal is a processor of its own
 * inside the board, with separate parameters, and a test capture stands in for a loaded model. Its
 * activity feeds the board's high-gain state, and its latency becomes the board's.
 */
#include "board/BoardProcessor.h"
#include "board_ui/BoardEditor.h"
#include "galdris_ui/Face.h"
#include "tests/support/BoardFactory.h"

#include <gtest/gtest.h>

namespace
{
using Layout = juce::AudioProcessor::BusesLayout;

// Describes one input and one output bus. JUCE refuses a layout whose bus counts differ from the
// processor's, so the rows below differ just in channels.
Layout layout(const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    Layout result;
    result.inputBuses.add(in);
    result.outputBuses.add(out);
    return result;
}

TEST(BoardProcessor, FreshBoardStartsBypassedInTableOrder)
{
    auto board = quorvane_test::makeStandaloneBoard();
    EXPECT_EQ(board->getName(), "Quorvane");
    EXPECT_DOUBLE_EQ(board->getTailLengthSeconds(), 4.0);
    EXPECT_EQ(board->getNumPrograms(), 1);
    EXPECT_EQ(board->getCurrentProgram(), 0);
    EXPECT_EQ(board->getProgramName(0), "Default");
    EXPECT_FALSE(board->acceptsMidi());
    EXPECT_FALSE(board->producesMidi());
    EXPECT_TRUE(board->hasEditor());
    EXPECT_EQ(board->parameters.state.getProperty("pinned").toString(), "00000000");
    EXPECT_EQ(board->parameters.state.getType().toString(), "PARAMS");

    // The amp pedal's switch lives in its own parameter state, not among the board's parameters.
    auto* engaged = board->galdrisProcessor->parameters.getParameter("engaged");
    ASSERT_NE(engaged, nullptr);
    EXPECT_EQ(engaged->getValue(), 0.0f) << "a new board starts with the amp-capture pedal bypassed";
    EXPECT_FALSE(board->galdrisProcessor->isActive());
}

TEST(BoardProcessor, AcceptsMonoOrStereoInWithStereoOut)
{
    struct Case
    {
        juce::AudioChannelSet in, out;
        bool supported;
    };
    // The output has to be stereo even for a mono input, and an absent input is refused as well as
    // one with three channels.
    const Case cases[] = {
        { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), false },
        { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), false },
        { juce::AudioChannelSet::createLCR(), juce::AudioChannelSet::stereo(), false },
        { juce::AudioChannelSet::disabled(), juce::AudioChannelSet::stereo(), false },
        { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::create5point1(), false },
    };

    // One board serves the whole table, since the check is a query that leaves the current layout
    // alone.
    auto board = quorvane_test::makeStandaloneBoard();
    for (const auto& c : cases)
        EXPECT_EQ(board->checkBusesLayoutSupported(layout(c.in, c.out)), c.supported)
            << c.in.getDescription() << " -> " << c.out.getDescription();
}

TEST(BoardProcessor, OnlyAPluginHostMakesTheAmpPedalReportLatency)
{
    struct Case
    {
        juce::AudioProcessor::WrapperType wrapper;
        int hostLatency;
        bool inHost;
    };
    using W = juce::AudioProcessor::WrapperType;
    // The Undefined and Unity wrappers count with Standalone as not being plugin hosts, so the
    // pedal reports no latency there.
    const Case cases[] = { { W::wrapperType_Undefined, 0, false }, { W::wrapperType_Standalone, 0, false },
                           { W::wrapperType_Unity, 0, false },     { W::wrapperType_VST3, 1, true },
                           { W::wrapperType_VST, 1, true },        { W::wrapperType_AudioUnit, 1, true },
                           { W::wrapperType_LV2, 1, true },        { W::wrapperType_AAX, 1, true } };
    for (const auto& c : cases)
    {
        // JUCE fixes wrapperType while a processor is constructed, so each case needs a new board.
        auto board = quorvane_test::makeBoard(c.wrapper);
        EXPECT_EQ(board->wrapperType, c.wrapper);
        EXPECT_EQ(board->galdrisProcessor->hostLatency, c.hostLatency) << int(c.wrapper);
        EXPECT_EQ(board->isInPluginHost(), c.inHost);
        EXPECT_EQ(board->galdrisProcessor->reportsLatency(), c.inHost);
    }
}

TEST(BoardProcessor, MicrophoneMuteFollowsTheTruthTable)
{
    auto board = quorvane_test::makeStandaloneBoard();
    auto* dorne = board->parameters.getParameter("dorne_on");
    auto* engaged = board->galdrisProcessor->parameters.getParameter("engaged");

    // Counts through the 16 combinations of four flags. Bits 5, for example, is a built-in
    // microphone with Dorne on: muted. Bits 7 adds the override: no longer muted, though high gain
    // still holds.
    for (int bits = 0; bits < 16; ++bits)
    {
        const bool builtIn = (bits & 1) != 0;
        const bool overridden = (bits & 2) != 0;
        const bool dorneOn = (bits & 4) != 0;
        const bool ampActive = (bits & 8) != 0;

        // The override follows the flag because clearing the flag also drops the override.
        board->setBuiltInMic(builtIn);
        board->setMicOverride(overridden);
        dorne->setValueNotifyingHost(dorneOn ? 1.0f : 0.0f);
        // The pedal counts as active with its switch on and a capture present, so both follow the
        // same bit.
        engaged->setValueNotifyingHost(ampActive ? 1.0f : 0.0f);
        board->galdrisProcessor->setTestCapture(ampActive, 0, 0);

        const bool highGain = dorneOn || ampActive;
        EXPECT_EQ(board->highGainActive(), highGain) << bits;
        EXPECT_EQ(board->isMicMuted(), builtIn && ! overridden && highGain) << bits;
        // The case with both names is tested first, otherwise the Dorne branch would hide the amp
        // pedal.
        const char* names = dorneOn && ampActive ? "Dorne and Galdris" : dorneOn ? "Dorne" : ampActive ? "Galdris" : "";
        EXPECT_EQ(board->highGainNames(), names) << bits;
    }
}

TEST(BoardProcessor, EngagedAmpPedalWithoutACaptureIsNotHighGain)
{
    auto board = quorvane_test::makeStandaloneBoard();
    // The switch alone does not make the pedal active; without a capture there is nothing to add
    // gain.
    board->galdrisProcessor->parameters.getParameter("engaged")->setValueNotifyingHost(1.0f);
    EXPECT_FALSE(board->galdrisProcessor->isActive());
    EXPECT_FALSE(board->highGainActive());
    EXPECT_EQ(board->highGainNames(), "");
}

TEST(BoardProcessor, ClearingTheBuiltInMicForgetsTheOverride)
{
    auto board = quorvane_test::makeStandaloneBoard();
    // Dorne supplies the high gain that muting needs, so the flag and the override are the two
    // things that vary below.
    board->parameters.getParameter("dorne_on")->setValueNotifyingHost(1.0f);
    board->setBuiltInMic(true);
    EXPECT_TRUE(board->isMicMuted());
    board->setMicOverride(true);
    EXPECT_FALSE(board->isMicMuted());

    // No query runs between the two calls, so the override has to be dropped at the moment of
    // clearing.
    board->setBuiltInMic(false);
    board->setBuiltInMic(true);
    EXPECT_TRUE(board->isMicMuted()) << "the override must not survive clearing the flag";
}

TEST(BoardProcessor, BoardLatencyFollowsTheAmpPedal)
{
    auto board = quorvane_test::makePluginBoard();
    board->setPlayConfigDetails(2, 2, 48000.0, 512);
    board->prepareToPlay(48000.0, 512);
    EXPECT_EQ(board->getLatencySamples(), 0);

    // The switch stays off and the board is not prepared again, yet the latency changes at once: a
    // loaded capture counts even while bypassed. The second number, 123, is what the host sees; 45
    // is the dry delay and must not show up here.
    board->galdrisProcessor->setTestCapture(true, 123, 45);
    EXPECT_EQ(board->getLatencySamples(), 123);
    board->galdrisProcessor->setTestCapture(false, 0, 0);
    EXPECT_EQ(board->getLatencySamples(), 0);
}

TEST(BoardEditors, BoardEditorKeepsItsAspectBetweenItsLimits)
{
    auto board = quorvane_test::makeStandaloneBoard();
    // The caller owns the editor that createEditor returns. Declared after the board, it is
    // destroyed before the processor it refers to.
    std::unique_ptr<juce::AudioProcessorEditor> editor(board->createEditor());
    auto* boardEditor = dynamic_cast<BoardEditor*>(editor.get());
    ASSERT_NE(boardEditor, nullptr);
    EXPECT_EQ(editor->getWidth(), 1280);
    EXPECT_EQ(editor->getHeight(), 800);
    EXPECT_TRUE(editor->isResizable());

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE(constrainer, nullptr);
    // The minimum and maximum sizes have this ratio too, 880 / 550 and 2016 / 1260, so the limits
    // never fight the aspect.
    EXPECT_DOUBLE_EQ(constrainer->getFixedAspectRatio(), 1.6);
    EXPECT_EQ(constrainer->getMinimumWidth(), 880);
    EXPECT_EQ(constrainer->getMinimumHeight(), 550);
    EXPECT_EQ(constrainer->getMaximumWidth(), 2016);
    EXPECT_EQ(constrainer->getMaximumHeight(), 1260);

    // A square request beyond both limits: the result must fit the maximum width and still have
    // the fixed shape. The tolerance of 0.01 covers rounding to whole pixels.
    editor->setBoundsConstrained({ 0, 0, 3000, 3000 });
    EXPECT_LE(editor->getWidth(), 2016);
    EXPECT_NEAR(static_cast<double>(editor->getWidth()) / editor->getHeight(), 1.6, 0.01);
}

TEST(BoardEditors, AmpPedalFaceGetsTheDefaultSkin)
{
    auto board = quorvane_test::makeStandaloneBoard();
    std::unique_ptr<juce::AudioProcessorEditor> editor(board->galdrisProcessor->createEditor());
    auto* face = dynamic_cast<galdris_ui::Face*>(editor.get());
    ASSERT_NE(face, nullptr);
    // Refers into the face, so it is valid for as long as the editor lives.
    const auto& skin = face->skin();
    EXPECT_EQ(skin.colours[0], 0xFF17281Fu);
    EXPECT_EQ(skin.colours[1], 0xFF102019u);
    EXPECT_EQ(skin.colours[2], 0xFF071310u);
    EXPECT_EQ(skin.brand, "QUORVANE");
    EXPECT_TRUE(skin.photo && skin.brass && skin.second);
}
} // namespace
