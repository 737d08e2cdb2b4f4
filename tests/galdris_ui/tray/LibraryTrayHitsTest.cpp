#include "board_ui/look/Glyphs.h"
#include "tests/galdris_ui/tray/TrayTestSupport.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using galdris_ui::HitAreas;
using galdris_ui_test::TrayRig;

// The tray's hit areas in child order: after a sync the ones it showed stand in front, in its order.
std::vector<HitAreas::Hit*> allHits(galdris_ui::LibraryTray& tray)
{
    std::vector<HitAreas::Hit*> hits;
    for (auto* child : tray.getChildren())
        if (auto* hit = dynamic_cast<HitAreas::Hit*>(child))
            hits.push_back(hit);
    return hits;
}

std::vector<HitAreas::Hit*> visibleHits(galdris_ui::LibraryTray& tray)
{
    std::vector<HitAreas::Hit*> hits;
    for (auto* hit : allHits(tray))
        if (hit->isVisible())
            hits.push_back(hit);
    return hits;
}

HitAreas::Hit& hitNamed(galdris_ui::LibraryTray& tray, const juce::String& label)
{
    for (auto* hit : visibleHits(tray))
        if (hit->getButtonText() == label)
            return *hit;
    ADD_FAILURE() << "no visible hit " << label;
    return *allHits(tray).front();
}

// A click as assistive tools and scripts give it: the button's click arrives as a message.
void click(HitAreas::Hit& hit)
{
    bool clicked = false;
    hit.onClick = [&clicked] { clicked = true; };
    hit.triggerClick();
    EXPECT_TRUE(quorvane_test::pumpUntil([&clicked] { return clicked; }));
    hit.onClick = nullptr;
}

juce::Rectangle<int> rounded(juce::Rectangle<float> r)
{
    const auto nearest = [](float v) { return static_cast<int>(std::nearbyint(v)); };
    return { nearest(r.getX()), nearest(r.getY()), nearest(r.getWidth()), nearest(r.getHeight()) };
}

TEST(LibraryTrayHits, TheToggleHalvesAndOneHitPerChipWhileTheLibraryShows)
{
    const struct
    {
        const char* what;
        int slot;
        int width;
        juce::String left;
        juce::Rectangle<int> leftBounds, rightBounds;
    } cases[] = {
        // A toggle 250 wide at x 45: two halves of 125.
        { "capture slot", 0, 340, "MY CAPTURES", { 45, 7, 125, 20 }, { 170, 7, 125, 20 } },
        // 251 wide at x 45: halves of 125.5, each edge rounded half to even.
        { "cabinet slot, odd toggle", 3, 341, "MY CABINETS", { 45, 7, 126, 20 }, { 170, 7, 126, 20 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TrayRig rig;
        rig.addStandardLibrary();
        rig.tray->setSize(c.width, 452);
        rig.tray->openForSlot(c.slot);

        const auto hits = visibleHits(*rig.tray);
        const auto& chips = rig.tray->getChipLayout();
        ASSERT_EQ(hits.size(), 2 + chips.size());
        EXPECT_EQ(hits[0]->getButtonText(), c.left);
        EXPECT_EQ(hits[0]->getTitle(), c.left);
        EXPECT_EQ(hits[0]->getBounds(), c.leftBounds);
        EXPECT_EQ(hits[1]->getButtonText(), "TONE3000");
        EXPECT_EQ(hits[1]->getTitle(), "TONE3000");
        EXPECT_EQ(hits[1]->getBounds(), c.rightBounds);
        for (size_t i = 0; i < chips.size(); ++i)
        {
            EXPECT_EQ(hits[2 + i]->getButtonText(), chips[i].label);
            EXPECT_EQ(hits[2 + i]->getTitle(), chips[i].label);
            EXPECT_EQ(hits[2 + i]->getBounds(), rounded(chips[i].bounds));
        }
        // The cabinets have only ALL, FAVORITES and RECENT; the captures one gear chip more.
        EXPECT_EQ(chips.size(), c.slot == 3 ? 3u : 4u);
        EXPECT_EQ(hits[3]->getButtonText(), board::glyphs::favoritesChipLabel());
    }
}

// Chips come with entries only: an empty library has the two halves alone.
TEST(LibraryTrayHits, AnEmptyLibraryHasOnlyTheToggleHalves)
{
    TrayRig rig;
    rig.tray->openForSlot(0);
    const auto hits = visibleHits(*rig.tray);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0]->getButtonText(), "MY CAPTURES");
    EXPECT_EQ(hits[1]->getButtonText(), "TONE3000");
}

TEST(LibraryTrayHits, AChipHitSelectsItsChipAndFollowsTheRebuild)
{
    TrayRig rig;
    rig.addStandardLibrary();
    rig.tray->openForSlot(0);

    click(hitNamed(*rig.tray, "AMP"));
    EXPECT_EQ(rig.tray->getChipKey(), "gear:amp");
    EXPECT_TRUE(rig.tray->getItems().front().flat);
    click(hitNamed(*rig.tray, "RECENT"));
    EXPECT_EQ(rig.tray->getChipKey(), "recent");
    // The second click on the current chip goes back to ALL, as a click on the painted chip does.
    click(hitNamed(*rig.tray, "RECENT"));
    EXPECT_EQ(rig.tray->getChipKey(), "all");
    EXPECT_EQ(allHits(*rig.tray).size(), 6u) << "the rebuilds reuse the hits";
}

TEST(LibraryTrayHits, TheHalvesSwitchTheSourceAndTheChipHitsFollowIt)
{
    TrayRig rig;
    rig.addStandardLibrary();
    rig.tray->openForSlot(0);
    const auto count = allHits(*rig.tray).size();

    // The current source's half does nothing: a library added to since opening is not reread.
    rig.addCapture("late.nam", {});
    const auto entries = rig.tray->getEntries().size();
    click(hitNamed(*rig.tray, "MY CAPTURES"));
    EXPECT_FALSE(rig.tray->isShowingTone3000());
    EXPECT_EQ(rig.tray->getEntries().size(), entries);

    click(hitNamed(*rig.tray, "TONE3000"));
    ASSERT_TRUE(rig.tray->isShowingTone3000());
    ASSERT_NE(rig.tray->getPanel(), nullptr);
    const auto hits = allHits(*rig.tray);
    ASSERT_EQ(hits.size(), count);
    int halves = 0;
    for (auto* hit : hits)
    {
        const auto label = hit->getButtonText();
        if (label == "MY CAPTURES" || label == "TONE3000")
        {
            ++halves;
            EXPECT_TRUE(hit->isVisible()) << label;
            continue;
        }
        EXPECT_FALSE(hit->isVisible()) << label;
        EXPECT_FALSE(static_cast<bool>(hit->action)) << label;
    }
    EXPECT_EQ(halves, 2);

    // Again TONE3000 does nothing: the panel is not prepared afresh (which would empty its note
    // and ask for its pictures again).
    auto& panel = *rig.tray->getPanel();
    panel.showNote("kept note");
    const auto backfills = panel.backfillRequests();
    click(hitNamed(*rig.tray, "TONE3000"));
    EXPECT_TRUE(rig.tray->isShowingTone3000());
    EXPECT_EQ(panel.note, "kept note");
    EXPECT_EQ(panel.backfillRequests(), backfills);

    click(hitNamed(*rig.tray, "MY CAPTURES"));
    EXPECT_FALSE(rig.tray->isShowingTone3000());
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(rig.tray->getEntries().size(), entries + 1) << "the library shows afresh";
    EXPECT_EQ(visibleHits(*rig.tray).size(), 2 + rig.tray->getChipLayout().size());
    click(hitNamed(*rig.tray, "AMP"));
    EXPECT_EQ(rig.tray->getChipKey(), "gear:amp");
}

// The hits lie over the painted zones in front of the tray's other children, and nowhere else:
// the list, the search field and the panel still get their own clicks.
TEST(LibraryTrayHits, TheHitsTakeOnlyTheirOwnZones)
{
    TrayRig rig;
    rig.addStandardLibrary();
    rig.tray->openForSlot(0);

    const auto toggle = rig.tray->getSourceToggle();
    const auto chip = rig.tray->getChipLayout().back();
    const auto at = [&rig](juce::Point<float> p) { return rig.tray->getComponentAt(p.roundToInt()); };
    EXPECT_EQ(at({ toggle.getX() + 10.0f, toggle.getCentreY() }), &hitNamed(*rig.tray, "MY CAPTURES"));
    EXPECT_EQ(at({ toggle.getRight() - 10.0f, toggle.getCentreY() }), &hitNamed(*rig.tray, "TONE3000"));
    EXPECT_EQ(at(chip.bounds.getCentre()), &hitNamed(*rig.tray, chip.label));

    const auto listCentre = rig.tray->getList().getBounds().toFloat().getCentre();
    const auto* underList = at(listCentre);
    EXPECT_EQ(dynamic_cast<const HitAreas::Hit*>(underList), nullptr);
    EXPECT_TRUE(rig.tray->getList().isParentOf(underList) || underList == &rig.tray->getList());
    const auto searchCentre = rig.tray->getSearch().getBounds().toFloat().getCentre();
    EXPECT_EQ(dynamic_cast<const HitAreas::Hit*>(at(searchCentre)), nullptr);

    rig.tray->setSource(true);
    auto* panel = rig.tray->getPanel();
    ASSERT_NE(panel, nullptr);
    const auto* overChip = at(chip.bounds.getCentre());
    EXPECT_TRUE(overChip == panel || panel->isParentOf(overChip));
    EXPECT_EQ(at({ toggle.getX() + 10.0f, toggle.getCentreY() }), &hitNamed(*rig.tray, "MY CAPTURES"));
}
} // namespace
