/*
 * Pins down the parameters a new board exposes: their ids, order, names, ranges, steps, defaults
 * and the text of the master control. The tests build a standalone board and read its parameters
 * without preparing it or processing audio. Expected ids come partly from kEngineSpecs and partly
 * from literal tables, so a change to an engine's id, name or default has to be made here too.
 */
#include "board/BoardProcessor.h"
#include "tests/support/BoardFactory.h"

#include <gtest/gtest.h>

namespace
{
juce::RangedAudioParameter* parameter(BoardProcessor& board, const juce::String& id)
{
    // Gives null for an unknown id. A dynamic_cast of null is null as well, so the callers' null
    // assertions catch a missing parameter and a wrong type alike.
    return board.parameters.getParameter(id);
}

TEST(BoardParameters, LayoutHoldsTheFortyOneParametersInTableOrder)
{
    auto board = quorvane_test::makeStandaloneBoard();
    const auto& all = board->getParameters();
    // Eight engines with four parameters make 32, then eight positions and the master give 41.
    // This is an assertion because the loop below indexes the expected ids by the same count.
    ASSERT_EQ(all.size(), 41);

    juce::StringArray expectedOrder;
    // The engine is the outer loop, so three knobs and the switch of one engine stand together
    // before the next engine begins.
    for (const auto& spec : kEngineSpecs)
        for (const char* suffix : { "_k1", "_k2", "_k3", "_on" })
            expectedOrder.add(juce::String(spec.id) + suffix);
    for (int position = 0; position < 8; ++position)
        expectedOrder.add("pos" + juce::String(position));
    expectedOrder.add("master");

    // Compares by index, not by lookup, since a host may address parameters by their place in the
    // list. Inserting one in the middle would shift those after it.
    for (int i = 0; i < all.size(); ++i)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(all[i]);
        ASSERT_NE(withId, nullptr);
        EXPECT_EQ(withId->paramID, expectedOrder[i]);
        EXPECT_EQ(withId->getVersionHint(), 1) << withId->paramID;
    }
}

TEST(BoardParameters, KnobsCarryTheTableNamesDefaultsAndSteps)
{
    // One row of expected values; the range 0 to 1 and the linear skew are shared by the whole
    // table and checked in the loop.
    struct Knob
    {
        const char* id;
        const char* name;
        float defaultValue;
        float step;
    };
    const Knob knobs[] = {
        { "ravolt_k1", "Ravolt Drive", 0.40f, 0.001f },   { "ravolt_k2", "Ravolt Tone", 0.50f, 0.001f },
        { "ravolt_k3", "Ravolt Level", 0.70f, 0.001f },   { "dorne_k1", "Dorne Fuzz", 0.55f, 0.001f },
        { "dorne_k2", "Dorne Tone", 0.50f, 0.001f },      { "dorne_k3", "Dorne Level", 0.70f, 0.001f },
        { "lumiska_k1", "Lumiska Rate", 0.35f, 0.001f },  { "lumiska_k2", "Lumiska Depth", 0.85f, 0.001f },
        { "lumiska_k3", "Lumiska Mix", 0.95f, 0.001f },   { "tolva_k1", "Tolva Rate", 0.30f, 0.001f },
        { "tolva_k2", "Tolva Depth", 0.60f, 0.001f },     { "tolva_k3", "Tolva Feedback", 0.40f, 0.001f },
        { "nisk_k1", "Nisk Rate", 0.35f, 0.001f },        { "nisk_k2", "Nisk Depth", 0.50f, 0.001f },
        { "nisk_k3", "Nisk Mix", 0.50f, 0.001f },         { "fremola_k1", "Fremola Rate", 0.40f, 0.001f },
        { "fremola_k2", "Fremola Depth", 0.60f, 0.001f }, { "fremola_k3", "Fremola Wave", 0.00f, 0.001f },
        { "quen_k1", "Quen Time", 0.35f, 0.001f },        { "quen_k2", "Quen Feedback", 0.35f, 0.001f },
        { "quen_k3", "Quen Mix", 0.35f, 0.001f },         { "selm_k1", "Selm Decay", 0.50f, 0.001f },
        { "selm_k2", "Selm Tone", 0.50f, 0.001f },        { "selm_k3", "Selm Mix", 0.15f, 0.0005f },
    };

    auto board = quorvane_test::makeStandaloneBoard();
    for (const auto& knob : knobs)
    {
        auto* p = dynamic_cast<juce::AudioParameterFloat*>(parameter(*board, knob.id));
        ASSERT_NE(p, nullptr) << knob.id;
        // The argument is a maximum length; 100 is long enough that none of these names is cut.
        EXPECT_EQ(p->getName(100), knob.name);
        EXPECT_FLOAT_EQ(p->range.start, 0.0f);
        EXPECT_FLOAT_EQ(p->range.end, 1.0f);
        EXPECT_FLOAT_EQ(p->range.interval, knob.step) << knob.id;
        EXPECT_FLOAT_EQ(p->range.skew, 1.0f);
        // Nothing has written to the new board, so the current value is the default.
        EXPECT_FLOAT_EQ(p->get(), knob.defaultValue) << knob.id;
    }
    // The one knob with mix-law treatment is also the one whose step is 0.0005 instead of 0.001.
    EXPECT_EQ(BoardProcessor::mixLawParameterIds(), juce::StringArray("selm_k3"));
}

TEST(BoardParameters, SwitchesPositionsAndMaster)
{
    auto board = quorvane_test::makeStandaloneBoard();
    for (const auto& spec : kEngineSpecs)
    {
        auto* on = dynamic_cast<juce::AudioParameterBool*>(parameter(*board, juce::String(spec.id) + "_on"));
        ASSERT_NE(on, nullptr);
        EXPECT_EQ(on->getName(100), juce::String(spec.displayName) + " Engaged");
        EXPECT_FALSE(on->get());
    }

    // The index in this list is the kind number that a chain position stores, so the order of the
    // names carries meaning and not just the wording.
    const juce::StringArray names { "Ravolt", "Dorne", "Lumiska", "Tolva", "Nisk", "Fremola", "Quen", "Selm" };
    for (int position = 0; position < 8; ++position)
    {
        auto* pos = dynamic_cast<juce::AudioParameterChoice*>(parameter(*board, "pos" + juce::String(position)));
        ASSERT_NE(pos, nullptr);
        // Ids count from 0 and shown names from 1: "pos0" reads "Chain 1".
        EXPECT_EQ(pos->getName(100), "Chain " + juce::String(position + 1));
        EXPECT_EQ(pos->choices, names);
        // Position i starts with kind i, which makes the default chain the table order.
        EXPECT_EQ(pos->getIndex(), position);
    }

    auto* master = dynamic_cast<juce::AudioParameterFloat*>(parameter(*board, "master"));
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->getName(100), "Master");
    EXPECT_EQ(master->getLabel(), "dB");
    EXPECT_FLOAT_EQ(master->range.start, -24.0f);
    EXPECT_FLOAT_EQ(master->range.end, 12.0f);
    EXPECT_FLOAT_EQ(master->range.interval, 0.1f);
    EXPECT_FLOAT_EQ(master->get(), 0.0f);
}

TEST(BoardParameters, MasterTextShowsMuteAtTheBottom)
{
    struct Case
    {
        float value;
        const char* text;
    };
    // -30 lies below the range, and the conversion to 0..1 clamps it to the same 0 as -24. One
    // step higher, -23.9 must already show a number.
    const Case cases[] = { { -30.0f, "MUTE" }, { -24.0f, "MUTE" }, { -23.9f, "-23.9 dB" },
                           { 0.0f, "0.0 dB" }, { 6.5f, "6.5 dB" },  { 12.0f, "12.0 dB" } };

    auto board = quorvane_test::makeStandaloneBoard();
    auto* master = dynamic_cast<juce::AudioParameterFloat*>(parameter(*board, "master"));
    ASSERT_NE(master, nullptr);
    // AudioParameterFloat does not make getText public, so the call goes through the base class.
    // It expects a normalised value: 0 dB goes in as 24 / 36, about 0.667.
    auto& asParameter = static_cast<juce::AudioProcessorParameter&>(*master);
    for (const auto& c : cases)
        EXPECT_EQ(asParameter.getText(master->convertTo0to1(c.value), 100), c.text) << c.value;
}
} // namespace
