/*
 * Checks that HitAreas::sync turns a list of targets into child buttons of a parent, reusing the
 * buttons it made before, and that the logo drawables have their fixed sizes. The caller owns the
 * vector of hits and passes it to each sync; the targets supply text, bounds and action. Clicks
 * are delivered through the message loop, so the tests run it briefly before reading a result.
 */
#include "galdris_ui/look/Logo.h"
#include "galdris_ui/widgets/HitAreas.h"

#include <gtest/gtest.h>

namespace
{
using galdris_ui::HitAreas;

// Rows stand 20 apart and are 18 high. Each action holds the clicks pointer and its own index, so
// the array needs at least count entries and must live as long as the actions may run.
std::vector<HitAreas::Target> targets(int count, int* clicks)
{
    std::vector<HitAreas::Target> list;
    for (int i = 0; i < count; ++i)
        list.push_back({ "row " + juce::String(i), { 0.0f, 20.0f * static_cast<float>(i), 100.0f, 18.0f }, [clicks, i] { clicks[i]++; } });
    return list;
}

TEST(HitAreas, SyncReusesHitsAndHidesTheSurplus)
{
    juce::Component parent;
    std::vector<std::unique_ptr<HitAreas::Hit>> hits;
    int clicks[5] = {};
    HitAreas::sync(hits, parent, targets(5, clicks));
    ASSERT_EQ(hits.size(), 5u);
    // Plain addresses of the first five hits, to prove after shrinking and growing that the same
    // objects came back.
    std::vector<HitAreas::Hit*> first;
    for (auto& hit : hits)
        first.push_back(hit.get());

    HitAreas::sync(hits, parent, targets(2, clicks));
    ASSERT_EQ(hits.size(), 5u);
    for (size_t i = 0; i < hits.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(hits[i]->isVisible(), i < 2);
        EXPECT_EQ(static_cast<bool>(hits[i]->action), i < 2);
    }
    hits[3]->triggerClick(); // a hidden hit without an action ignores clicks
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_EQ(clicks[3], 0);

    // Growing back to five must add no children.
    HitAreas::sync(hits, parent, targets(5, clicks));
    ASSERT_EQ(hits.size(), 5u);
    EXPECT_EQ(parent.getNumChildComponents(), 5);
    for (size_t i = 0; i < hits.size(); ++i)
    {
        EXPECT_EQ(hits[i].get(), first[i]);
        EXPECT_TRUE(hits[i]->isVisible());
        EXPECT_EQ(hits[i]->getButtonText(), "row " + juce::String(static_cast<int>(i)));
        EXPECT_EQ(hits[i]->getTitle(), hits[i]->getButtonText());
        EXPECT_FALSE(hits[i]->getWantsKeyboardFocus());
        EXPECT_FALSE(hits[i]->getMouseClickGrabsKeyboardFocus());
    }
    hits[4]->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_EQ(clicks[4], 1);
}

TEST(HitAreas, BoundsRoundToTheNearestHalfToEven)
{
    juce::Component parent;
    std::vector<std::unique_ptr<HitAreas::Hit>> hits;
    // 10.4 becomes 10 and 30.6 becomes 31; the ties 20.5 and 40.5 both go down, to the even 20 and
    // 40.
    HitAreas::sync(hits, parent, { { "zone", { 10.4f, 20.5f, 30.6f, 40.5f }, {} } });
    EXPECT_EQ(hits[0]->getBounds(), juce::Rectangle<int>(10, 20, 31, 40));
}

TEST(HitAreas, ActionMayResyncItsOwnHit)
{
    juce::Component parent;
    std::vector<std::unique_ptr<HitAreas::Hit>> hits;
    int runs = 0;
    std::function<void()> resync;
    resync = [&]
    {
        ++runs;
        // Replaces the running action with one that owns a fresh capture.
        const auto big = std::make_shared<std::vector<int>>(256, runs);
        HitAreas::sync(hits, parent, { { "again", { 0, 0, 10, 10 }, [&runs, big] { runs += (*big)[0]; } } });
        ++runs; // reads this action's capture after the sync replaced it
    };
    HitAreas::sync(hits, parent, { { "first", { 0, 0, 10, 10 }, resync } });
    hits[0]->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    // One count before the sync and one after it; had the new action run as well, its stored 1
    // would have made this 3.
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(hits[0]->getButtonText(), "again");
}

TEST(Logos, CompactAndWideHaveTheirSizes)
{
    struct Case
    {
        bool wide;
        float width;
    };
    for (const auto& c : { Case { false, 94.0f }, Case { true, 210.0f } })
    {
        auto logo = galdris_ui::makeLogo(c.wide);
        ASSERT_NE(logo, nullptr);
        auto* composite = dynamic_cast<juce::DrawableComposite*>(logo.get());
        ASSERT_NE(composite, nullptr);
        EXPECT_EQ(composite->getContentArea(), juce::Rectangle<float>(0.0f, 0.0f, c.width, 32.0f));
        const auto document = juce::String(galdris_ui::logoDocument(c.wide));
        for (const auto* colour : { "#FFFFFF", "#FF0000", "#FFFF00", "#0000FF" })
            EXPECT_TRUE(document.contains(colour)) << colour;
    }
}
} // namespace
