/*
 * Drives the face's timer by hand, one call of tickForTesting() per tick, and checks how output
 * peaks turn into ripples and what a tick repaints. A rise in level starts a ripple, an echo
 * follows two ticks later, and both grow older tick by tick until their age is 1. The cases count
 * ticks and not real time, so births and ends can be pinned to an exact tick. RippleRig uses up
 * the face's first tick, which repaints everything, so its cases start from a face at rest.
 */
#include "tests/galdris_ui/face/FaceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace
{
using galdris_ui_test::FaceRig;
using galdris_ui_test::livingRipples;
using galdris_ui_test::peakForLevel;

// A face with a capture, engaged, past its first tick, at a silent output.
struct RippleRig : FaceRig
{
    explicit RippleRig(bool capture = true)
    {
        if (capture)
        {
            EXPECT_TRUE(loadCaptureAndCabinet());
        }
        processor.outputPeak = 0.0f;
        face->tickForTesting();
    }

    void tickAt(float level)
    {
        // Level 0 is sent as true silence, since the formula would still give a peak of 10^(-42 /
        // 20) = 0.0079.
        processor.outputPeak = level > 0.0f ? peakForLevel(level) : 0.0f;
        face->tickForTesting();
    }

    // Strengths of the ripples born so far (age below 1), youngest first.
    std::vector<float> strengths() const
    {
        std::vector<std::pair<float, float>> alive;
        for (const auto& ripple : face->getRipples())
            if (ripple.age < 1.0f)
                alive.emplace_back(ripple.age, ripple.strength);
        // Pairs sort by age first and then by strength, so an echo comes before the ripple that
        // started it.
        std::sort(alive.begin(), alive.end());
        std::vector<float> result;
        for (const auto& [age, strength] : alive)
            result.push_back(strength);
        return result;
    }
};

TEST(FaceTimer, AnAttackStartsARippleAndItsEchoTwoTicksLater)
{
    RippleRig rig;
    // (42 x 0.6 - 42) / 20 = -0.84, and 10^-0.84 = 0.1445.
    EXPECT_NEAR(peakForLevel(0.6f), 0.1445f, 1e-4f);
    rig.tickAt(0.6f);
    ASSERT_EQ(rig.strengths().size(), 1u);
    EXPECT_NEAR(rig.strengths()[0], 0.6f, 1e-4f);
    rig.tickAt(0.6f);
    EXPECT_EQ(rig.strengths().size(), 1u);
    rig.tickAt(0.6f);
    ASSERT_EQ(rig.strengths().size(), 2u) << "the echo";
    // The echo has 0.62 of the ripple's strength: 0.6 x 0.62 = 0.372.
    EXPECT_NEAR(rig.strengths()[0], 0.372f, 1e-4f);
    for (int i = 0; i < 10; ++i)
        rig.tickAt(0.6f);
    EXPECT_EQ(rig.strengths().size(), 2u) << "a steady level starts nothing";
}

TEST(FaceTimer, QuietLevelsBypassAnEmptySlotAndStillnessStartNothing)
{
    // An attack at level 0.2 gives 0.25 for both ripple and echo, so 0.25 is the floor for a
    // strength; at 0.095 nothing starts at all.
    const struct
    {
        const char* what;
        bool capture, engaged, still;
        float level;
        size_t ripples;
        float strength;
    } cases[] = {
        { "a weak attack starts the weakest ripple and echo", true, true, false, 0.2f, 2, 0.25f },
        { "a very quiet attack", true, true, false, 0.095f, 0, 0.0f },
        { "bypassed", true, false, false, 0.9f, 0, 0.0f },
        { "no capture", false, true, false, 0.9f, 0, 0.0f },
        { "ripple still", true, true, true, 0.9f, 0, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        RippleRig rig(c.capture);
        rig.setPlain("engaged", c.engaged ? 1.0f : 0.0f);
        rig.face->setRippleStillForTesting(c.still);
        // Four ticks cover the start on the first and the echo on the third.
        for (int i = 0; i < 4; ++i)
            rig.tickAt(c.level);
        const auto strengths = rig.strengths();
        EXPECT_EQ(strengths.size(), c.ripples);
        for (const float s : strengths)
            EXPECT_NEAR(s, c.strength, 1e-4f);
    }
}

TEST(FaceTimer, ARippleIsFinishedOnItsFortyEighthTick)
{
    RippleRig rig;
    rig.tickAt(0.9f); // its birth tick
    rig.processor.outputPeak = peakForLevel(0.9f);
    const auto& first = rig.face->getRipples()[0]; // all were finished: the lowest index was taken
    ASSERT_NEAR(first.strength, 0.9f, 1e-4f);
    // The birth was tick 1, so these 46 calls end on tick 47.
    for (int tick = 2; tick <= 47; ++tick)
        rig.face->tickForTesting();
    EXPECT_LT(first.age, 1.0f) << "alive on tick 47";
    rig.face->tickForTesting();
    EXPECT_EQ(first.age, 1.0f) << "finished on tick 48, landing on 1 exactly";
    EXPECT_EQ(livingRipples(*rig.face), 1) << "the echo, two ticks younger";
    // Ticks 49 and 50: the echo was born on tick 3 and finishes two ticks after the first ripple.
    rig.face->tickForTesting();
    rig.face->tickForTesting();
    EXPECT_EQ(livingRipples(*rig.face), 0);
}

TEST(FaceTimer, ANinthRippleReplacesTheOldest)
{
    RippleRig rig;
    // Called without a tick in between, so all eight have the same age, with strengths from 0.3 at
    // index 0 to 0.65 at index 7.
    for (int i = 0; i < 8; ++i)
        rig.face->spawnRipple(0.3f + 0.05f * static_cast<float>(i));
    EXPECT_EQ(livingRipples(*rig.face), 8);
    rig.face->tickForTesting();
    rig.face->spawnRipple(0.3f); // the first one is now the oldest of equal ages: the lowest index
    const auto& ripples = rig.face->getRipples();
    EXPECT_EQ(ripples[0].age, 0.0f);
    EXPECT_NEAR(ripples[0].strength, 0.3f, 1e-6f);
    // Index 0 is young again, so among the seven equally old ones index 1 is the next to be
    // replaced.
    rig.face->spawnRipple(2.0f);
    EXPECT_EQ(ripples[1].age, 0.0f);
    EXPECT_EQ(ripples[1].strength, 1.0f) << "clamped";
}

TEST(FaceTimer, WhileOnlyTheBadgeMovesATickRepaintsTheBadgeAlone)
{
    // At 404 wide the scale is 1.0632: the edges 17 and 363 move to 18.07 and 385.9 and land on 18
    // and 386, a width of 368.
    for (const auto& [width, height, area] : { std::tuple { 380, 752, juce::Rectangle<int>(17, 157, 346, 78) },
                                               std::tuple { 404, 800, juce::Rectangle<int>(18, 167, 368, 84) } })
    {
        SCOPED_TRACE(width);
        RippleRig rig;
        rig.face->setSize(width, height);
        rig.tickAt(0.0f);
        EXPECT_TRUE(rig.face->lastTickRepaints().empty()) << "nothing moves";
        rig.tickAt(0.7f);
        ASSERT_EQ(rig.face->lastTickRepaints().size(), 1u);
        EXPECT_EQ(rig.face->lastTickRepaints()[0], area);
        rig.tickAt(0.7f);
        EXPECT_EQ(rig.face->lastTickRepaints(), std::vector<juce::Rectangle<int>> { area });
    }
}

TEST(FaceTimer, ChangesFromAnywhereRepaintTheWholeFaceWithinOneTick)
{
    RippleRig rig;
    const auto whole = rig.face->getLocalBounds();
    const auto repaintedWhole = [&rig, whole]
    {
        const auto& areas = rig.face->lastTickRepaints();
        return std::find(areas.begin(), areas.end(), whole) != areas.end();
    };

    // A plain FaceRig, because RippleRig has already used up the first tick.
    FaceRig fresh;
    fresh.face->tickForTesting();
    EXPECT_TRUE(std::find(fresh.face->lastTickRepaints().begin(), fresh.face->lastTickRepaints().end(),
                          fresh.face->getLocalBounds())
                != fresh.face->lastTickRepaints().end())
        << "the first tick";

    rig.face->tickForTesting();
    EXPECT_FALSE(repaintedWhole());

    rig.processor.postNotice("That capture could not be read.", 1);
    rig.face->tickForTesting();
    EXPECT_TRUE(repaintedWhole()) << "a notice";
    EXPECT_EQ(rig.face->getPlate(1).notice, "That capture could not be read.");

    rig.processor.setTestCapture(true, 480, 0);
    rig.face->tickForTesting();
    EXPECT_TRUE(repaintedWhole()) << "a latency change";
    // A second tick without news shows that the change is repainted once and not on every tick
    // after it.
    rig.face->tickForTesting();
    EXPECT_FALSE(repaintedWhole());

    auto& engaged = rig.parameter("engaged");
    auto& gate = rig.parameter("gate");
    std::thread host([&engaged, &gate] {
        engaged.setValueNotifyingHost(0.0f);
        gate.setValueNotifyingHost(1.0f);
    });
    // Joined before the tick, so both parameter changes are complete and this one tick has to pick
    // them up.
    host.join();
    rig.face->tickForTesting();
    EXPECT_TRUE(repaintedWhole()) << "automation from another thread";
}
} // namespace
