/*
 * The path from the processor's parameters to the record the engine reads is pinned down here:
 * layout, texts, defaults, rounding, and the side effects of a change. Some tests go through the
 * parameter objects, which work in normalised values from 0 to 1 and tell their listeners; others
 * store a raw value directly to reach readings no control would give. Work triggered by a change
 * is finished later on the message thread, so those checks have to run the dispatch loop in
 * between. Each test makes its temporary folders before its processor, so the folders also outlive
 * it.
 */
#include "galdris/GaldrisProcessor.h"
#include "tests/galdris/GaldrisProcessorTestFolders.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using galdris::GaldrisProcessor;

// The id must exist, since the pointer is dereferenced right after the check. The ASSERT macros
// return without a value and so cannot be used in a function that has a result.
juce::RangedAudioParameter& parameter(GaldrisProcessor& p, const char* id)
{
    auto* found = p.parameters.getParameter(id);
    EXPECT_NE(found, nullptr) << id;
    return *found;
}

// Writes the atomic behind the parameter and so passes by its range, its steps and its listeners.
// Values such as 2.7 or -1 for a three-way choice reach readParams only this way.
void setRaw(GaldrisProcessor& p, const char* id, float value)
{
    p.parameters.getRawParameterValue(id)->store(value);
}

TEST(GaldrisParams, LayoutHasTwentyParametersInOrderWithNamesDefaultsAndUnits)
{
    galdris_test::TemporaryGaldrisFolders folders;
    GaldrisProcessor p;
    struct Case
    {
        const char* id;
        const char* name;
        float initial;
        const char* label;
    };
    const Case cases[] = {
        { "input", "Input", 0.5f, "" },           { "output", "Output", 0.5f, "" },
        { "mix", "Mix", 1.0f, "" },               { "engaged", "Engaged", 1.0f, "" },
        { "gate", "Gate", 1.0f, "" },             { "normalise", "Level match", 1.0f, "" },
        { "cabon", "Cabinet", 1.0f, "" },         { "ampon", "Amp", 1.0f, "" },
        { "second", "Second", 0.0f, "" },         { "spread", "Spread", 0.7f, "" },
        { "time", "Time", 8.0f, "ms" },           { "feel", "Feel", 4.0f, "ms" },
        { "tune", "Tune", 5.0f, "cents" },        { "attack", "Attack", 1.2f, "dB" },
        { "hand", "Hand", 0.0f, "dB" },           { "pickup", "Pickup", 0.0f, "" },
        { "levelb", "Second level", 0.0f, "dB" }, { "auto", "Auto", 0.0f, "" },
        { "amponb", "Second amp", 1.0f, "" },     { "cabonb", "Second cabinet", 1.0f, "" },
    };
    const auto& all = p.getParameters();
    // Stops the test on a wrong count, because the loop indexes both lists up to 20.
    ASSERT_EQ(all.size(), 20);
    for (int i = 0; i < 20; ++i)
    {
        const auto& c = cases[i];
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(all[i]);
        ASSERT_NE(ranged, nullptr);
        EXPECT_EQ(ranged->paramID, c.id);
        EXPECT_EQ(ranged->getName(100), c.name);
        EXPECT_EQ(ranged->getLabel(), c.label) << c.id;
        // The default is kept normalised, so it is converted back to plain units before the
        // comparison, for example to 8 ms for "time".
        EXPECT_FLOAT_EQ(ranged->convertFrom0to1(ranged->getDefaultValue()), c.initial) << c.id;
        EXPECT_TRUE(ranged->isAutomatable());
        EXPECT_EQ(ranged->getVersionHint(), 1);
    }
    // The cast to a reference throws if the parameter is not a choice. The order of the names
    // matters as well: the default index 1 means "Soft".
    auto& gate = dynamic_cast<juce::AudioParameterChoice&>(parameter(p, "gate"));
    EXPECT_EQ(gate.choices, juce::StringArray({ "Off", "Soft", "Tight" }));
    auto& second = dynamic_cast<juce::AudioParameterChoice&>(parameter(p, "second"));
    EXPECT_EQ(second.choices, juce::StringArray({ "One amp", "Two amps", "Two players" }));
}

TEST(GaldrisParams, PercentTextsReadAndShowTheirValues)
{
    galdris_test::TemporaryGaldrisFolders folders;
    GaldrisProcessor p;
    struct Case
    {
        const char* id;
        const char* text;
        float value;
    };
    // A number is read as percent with or without the sign, then clamped to the parameter's own
    // range: "150%" stops at 1 for "auto", "-150%" at -1 for "pickup". Text without a number reads
    // as 0, which for "pickup" is the middle and not the lower end.
    const Case typed[] = {
        { "auto", "35", 0.35f },    { "auto", "35%", 0.35f },      { "auto", "150%", 1.0f },
        { "auto", "-20", 0.0f },    { "pickup", "-150%", -1.0f },  { "pickup", "-20 %", -0.2f },
        { "auto", "no number", 0.0f }, { "pickup", "", 0.0f },      { "auto", "12.5", 0.125f },
    };
    for (const auto& c : typed)
    {
        auto& param = parameter(p, c.id);
        EXPECT_NEAR(param.convertFrom0to1(param.getValueForText(c.text)), c.value, 1e-6f)
            << c.id << " \"" << c.text << "\"";
    }

    const Case shown[] = { { "auto", "35%", 0.35f }, { "pickup", "-20%", -0.2f }, { "pickup", "100%", 1.0f } };
    for (const auto& c : shown)
    {
        auto& param = parameter(p, c.id);
        // The 2 is the maximum length passed in. The expected texts are longer, so the percent
        // text must not be cut to it.
        EXPECT_EQ(param.getText(param.convertTo0to1(c.value), 2), c.text) << c.id;
    }
}

TEST(GaldrisParams, AFreshRecordEqualsTheEngineDefaults)
{
    galdris_test::TemporaryGaldrisFolders folders;
    GaldrisProcessor p;
    // The defaults stand in two places, the parameter layout and the engine's record. A default
    // changed in only one of them fails here.
    EXPECT_EQ(p.readParams(), galdris::GaldrisEngine::Params {});
}

TEST(GaldrisParams, RecordSnapsNearDefaultsTruncatesTheGateAndRoundsTheSecondMode)
{
    galdris_test::TemporaryGaldrisFolders folders;
    GaldrisProcessor p;
    // The tolerance for snapping lies between 0.00009 and 0.001: "hand" at -0.00009 becomes 0,
    // while "feel" keeps its 0.001 above 4. Without the snap, a value that came back slightly off
    // would no longer equal the default.
    setRaw(p, "time", 8.00005f);
    setRaw(p, "feel", 4.001f);
    setRaw(p, "attack", 1.20004f);
    setRaw(p, "hand", -0.00009f);
    setRaw(p, "levelb", 0.5f);
    // Truncated, 1.99 gives 1; rounding would give 2.
    setRaw(p, "gate", 1.99f);
    auto r = p.readParams();
    EXPECT_EQ(r.time, 8.0f);
    EXPECT_EQ(r.feel, 4.001f);
    EXPECT_EQ(r.attack, 1.2f);
    EXPECT_EQ(r.hand, 0.0f);
    EXPECT_EQ(r.levelb, 0.5f);
    EXPECT_EQ(r.gate, 1);

    struct Case
    {
        float raw;
        bool twoAmps, twoPlayers;
        int mode;
    };
    // The two flags compare the rounded value, while secondMode also clamps it to 0 to 2. So 2.7
    // rounds to 3 and sets neither flag, yet reads as mode 2.
    const Case modes[] = { { 0.4f, false, false, 0 }, { 0.6f, true, false, 1 }, { 1.6f, false, true, 2 },
                           { 2.7f, false, false, 2 }, { -1.0f, false, false, 0 } };
    for (const auto& c : modes)
    {
        setRaw(p, "second", c.raw);
        r = p.readParams();
        EXPECT_EQ(r.twoAmps, c.twoAmps) << c.raw;
        EXPECT_EQ(r.twoPlayers, c.twoPlayers) << c.raw;
        EXPECT_EQ(p.secondMode(), c.mode) << c.raw;
    }
}

TEST(GaldrisParams, AOneChannelOutputAlwaysPlaysOneAmp)
{
    galdris_test::TemporaryGaldrisFolders folders;
    GaldrisProcessor p;
    // In stereo this value means mode 2. The mono layout has to win over it without the parameter
    // being changed.
    setRaw(p, "second", 2.0f);
    ASSERT_TRUE(p.setBusesLayout({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } }));
    p.prepareToPlay(48000.0, 64);
    EXPECT_EQ(p.secondMode(), 0);
}

TEST(GaldrisParams, ChainSwitchesAskForAMeasurementAndEngagedAndSecondDoNot)
{
    galdris_test::TemporaryGaldrisFolders folders;
    GaldrisProcessor p;
    struct Case
    {
        const char* id;
        bool measures;
    };
    const Case cases[] = { { "cabon", true },   { "ampon", true },    { "amponb", true },  { "cabonb", true },
                           { "engaged", false }, { "second", false }, { "mix", false },    { "input", false } };
    for (const auto& c : cases)
    {
        auto& param = parameter(p, c.id);
        // All cases share one processor and the count keeps rising, so each case compares with the
        // count just before its own change.
        const int generation = p.measurementGeneration();
        // Goes to the far end of the range, so the value really changes; a parameter set to the
        // value it already has might notify nobody.
        param.setValueNotifyingHost(param.getValue() > 0.5f ? 0.0f : 1.0f);
        // Read before the dispatch loop runs, because the update clears the flag.
        EXPECT_EQ(p.chainChanged.load() != 0, c.measures) << c.id;

        // The asynchronous update runs on the message thread and starts the measurement.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        EXPECT_EQ(p.chainChanged.load(), 0) << c.id;
        EXPECT_EQ(p.measurementGeneration(), generation + (c.measures ? 1 : 0)) << c.id;
    }
}

TEST(GaldrisParams, DumpWritesOneCrLfLinePerParameterThroughAReplacedFile)
{
    galdris_test::TemporaryGaldrisFolders folders;
    const auto target = folders.base.getChildFile("params.txt");
    ASSERT_TRUE(target.replaceWithText("old content that is longer than nothing\n"));
    // The variable holds for the whole process. It is set before the processor is built and
    // removed straight after, so that no other processor writes the file.
    setenv("TOVREL_DUMP_PARAMS", target.getFullPathName().toRawUTF8(), 1);
    {
        GaldrisProcessor p;
    }
    unsetenv("TOVREL_DUMP_PARAMS");

    juce::String expected;
    // The ids follow the order of the layout. The 1 is not the default value, which for "input" is
    // 0.5.
    for (const char* id : { "input", "output", "mix", "engaged", "gate", "normalise", "cabon", "ampon", "second",
                            "spread", "time", "feel", "tune", "attack", "hand", "pickup", "levelb", "auto",
                            "amponb", "cabonb" })
        expected << id << "\t1\r\n";
    // Raw bytes are compared, so a lone line feed or a remnant of the longer old content would
    // show.
    juce::MemoryBlock bytes;
    ASSERT_TRUE(target.loadFileAsData(bytes));
    EXPECT_EQ(bytes.toString(), expected);
    EXPECT_EQ(folders.base.getNumberOfChildFiles(juce::File::findFiles, "*"), 1) << "no temporary file is left";

    // A target that cannot be written is skipped without a word.
    setenv("TOVREL_DUMP_PARAMS", folders.base.getChildFile("missing/folder/params.txt").getFullPathName().toRawUTF8(), 1);
    EXPECT_NO_THROW({ GaldrisProcessor again; });
    unsetenv("TOVREL_DUMP_PARAMS");
}
} // namespace
