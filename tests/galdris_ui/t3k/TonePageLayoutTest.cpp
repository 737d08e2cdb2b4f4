#include "galdris_ui/t3k/TonePageLayout.h"

#include <gtest/gtest.h>

namespace
{
using galdris_ui::FooterLayout;
using galdris_ui::TonePageLayout;

// The content height of a panel h high: footer 36, POWERED BY 12 and note line 20 cut first.
int contentHeight(int h) { return h - 36 - 12 - 20; }

TEST(TonePageLayout, NarrowPanelWithPictureAndThreeModels)
{
    const auto page = TonePageLayout::compute(340, contentHeight(420), true, 3);
    EXPECT_EQ(page.back, juce::Rectangle<float>(12, 0, 138, 22));
    EXPECT_EQ(page.toneLogo, juce::Rectangle<float>(282, 5, 46, 12));
    EXPECT_EQ(page.picture, juce::Rectangle<float>(12, 22, 316, 110));
    EXPECT_EQ(page.info, juce::Rectangle<float>(12, 140, 316, 86));
    EXPECT_EQ(page.viewOn, juce::Rectangle<float>(218, 226, 110, 16));
    EXPECT_EQ(page.list, juce::Rectangle<int>(6, 248, 328, 104));
    EXPECT_EQ(page.rowHeight, 26);
}

TEST(TonePageLayout, NarrowPictureShrinksToLeaveRoomForTheFirstRows)
{
    struct Case
    {
        int h3, models, height;
    };
    for (const auto& c : { Case { 300, 1, 110 }, Case { 300, 3, 76 }, Case { 300, 7, 59 }, Case { 250, 3, 56 },
                           Case { 352, 3, 110 }, Case { 300, 0, 110 } })
    {
        EXPECT_EQ(TonePageLayout::narrowPictureHeight(c.h3, 22, c.models), c.height) << c.h3 << " / " << c.models;
        const auto page = TonePageLayout::compute(340, c.h3, true, c.models);
        EXPECT_EQ((int) page.picture.getHeight(), c.height) << c.h3 << " / " << c.models;
    }
}

TEST(TonePageLayout, NoPictureTakesNoHeightAndNoGap)
{
    const auto page = TonePageLayout::compute(340, 352, false, 3);
    EXPECT_EQ(page.picture.getHeight(), 0.0f);
    EXPECT_EQ(page.info, juce::Rectangle<float>(12, 22, 316, 86));
    EXPECT_EQ(page.list.getY(), 22 + 86 + 16 + 6);
}

TEST(TonePageLayout, RowsShortenOnlyToShowOneMoreWholeRow)
{
    struct Case
    {
        int listHeight, models, rowHeight;
    };
    for (const auto& c : { Case { 146, 7, 25 }, Case { 150, 7, 26 }, Case { 60, 7, 26 }, Case { 146, 5, 26 },
                           Case { 25, 3, 26 }, Case { 120, 7, 25 }, Case { 0, 3, 26 } })
        EXPECT_EQ(TonePageLayout::modelRowHeight(c.listHeight, c.models), c.rowHeight) << c.listHeight << " / " << c.models;
}

TEST(TonePageLayout, WidePanelPutsTheListOnTheRight)
{
    const auto page = TonePageLayout::compute(640, contentHeight(420), true, 3);
    EXPECT_EQ(page.picture, juce::Rectangle<float>(12, 22, 296, 96));
    EXPECT_EQ(page.info.getY(), 124.0f);
    EXPECT_EQ(page.info.getBottom(), 352.0f);
    EXPECT_EQ(page.viewOn, juce::Rectangle<float>(530, 22, 110, 14));
    EXPECT_EQ(page.list, juce::Rectangle<int>(330, 42, 304, 310));
}

TEST(TonePageLayout, TinyPanelsGiveNoNegativeSizes)
{
    for (const int w : { 0, 10, 100, 500, 501 })
        for (const int h3 : { 0, 5, 30 })
        {
            const auto page = TonePageLayout::compute(w, h3, true, 9);
            EXPECT_GE(page.toneLogo.getWidth(), 0.0f);
            EXPECT_GE(page.toneLogo.getHeight(), 0.0f);
            for (const auto& r : { page.back, page.picture, page.info, page.viewOn })
            {
                EXPECT_GE(r.getWidth(), 0.0f);
                EXPECT_GE(r.getHeight(), 0.0f);
                EXPECT_LE(r.getBottom(), (float) juce::jmax(h3, 0) + 0.01f) << w << "x" << h3;
            }
            EXPECT_GE(page.list.getWidth(), 0);
            EXPECT_GE(page.list.getHeight(), 0);
        }
}

TEST(FooterLayout, ThreeColumnsWithAddAllTwoHalvesWithout)
{
    const auto three = FooterLayout::compute(340, 420, true);
    EXPECT_TRUE(three.showsAddAll);
    EXPECT_EQ(three.primary, juce::Rectangle<int>(10, 388, 93, 22));
    EXPECT_EQ(three.addAll, juce::Rectangle<int>(123, 388, 93, 22));
    EXPECT_EQ(three.done, juce::Rectangle<int>(236, 388, 94, 22));

    const auto two = FooterLayout::compute(340, 420, false);
    EXPECT_FALSE(two.showsAddAll);
    EXPECT_EQ(two.primary, juce::Rectangle<int>(10, 388, 150, 22));
    EXPECT_EQ(two.done, juce::Rectangle<int>(195, 388, 120, 22));
    EXPECT_TRUE(two.addAll.isEmpty());

    const auto wide = FooterLayout::compute(900, 420, true);
    EXPECT_EQ(wide.primary.getWidth(), 150);
    EXPECT_EQ(wide.addAll.getWidth(), 130);
    EXPECT_EQ(wide.done.getWidth(), 110);
}
} // namespace
