/*
 * Pins the tray's geometry at its normal size of 340 by 452 and checks that shrinking it to almost
 * nothing gives no child a negative size. Both tests switch to TONE3000 and back first, because
 * the panel is made on first use and would otherwise not be among the children.
 */
#include "tests/galdris_ui/tray/TrayTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using galdris_ui_test::TrayRig;
using juce::Rectangle;

TEST(LibraryTrayLayout, ACabinetTrayAtTheFacesSize)
{
    TrayRig rig;
    rig.addCabinet("c1.wav");
    // A loaded cabinet is needed for the Clear button to show.
    ASSERT_TRUE(rig.processor.loadFromLibrary(1, "c1.wav"));
    rig.tray->openForSlot(1);
    rig.tray->setSource(true);
    rig.tray->setSource(false);
    auto& tray = *rig.tray;

    EXPECT_EQ(tray.getSourceToggle(), Rectangle<float>(45, 7, 250, 20));
    EXPECT_EQ(tray.getSearch().getBounds(), Rectangle<int>(12, 32, 316, 26));
    EXPECT_EQ(tray.getList().getBounds(), Rectangle<int>(6, 94, 328, 296));
    EXPECT_EQ(tray.getStatusBounds(), Rectangle<int>(14, 390, 312, 26));
    ASSERT_NE(tray.getPanel(), nullptr);
    EXPECT_EQ(tray.getPanel()->getBounds(), Rectangle<int>(0, 32, 340, 420));
    // The buttons share the width between margins of 10 with gaps of 20: 340 - 20 - 40 = 280, so
    // 93, 93 and 94, the last taking the spare pixel.
    EXPECT_EQ(tray.getImportButton().getBounds(), Rectangle<int>(10, 420, 93, 22));
    EXPECT_EQ(tray.getClearButton().getBounds(), Rectangle<int>(123, 420, 93, 22));
    EXPECT_EQ(tray.getDoneButton().getBounds(), Rectangle<int>(236, 420, 94, 22));
    EXPECT_TRUE(tray.getClearButton().isVisible());
    EXPECT_EQ(tray.getList().getRowHeight(), 36);
    EXPECT_FALSE(tray.getList().getHorizontalScrollBar().isVisible());
}

TEST(LibraryTrayLayout, NoChildGetsANegativeSizeInATinyTray)
{
    TrayRig rig;
    rig.addCapture("amp.nam", {});
    rig.tray->openForSlot(0);
    rig.tray->setSource(true);
    rig.tray->setSource(false);
    // Each size is smaller than the fixed insets somewhere. At width 0 the search field's two
    // margins of 12 would give -24 if nothing held it at zero.
    for (const auto& size : { juce::Point<int>(120, 40), juce::Point<int>(0, 0), juce::Point<int>(30, 10) })
    {
        SCOPED_TRACE(size.toString());
        rig.tray->setSize(size.x, size.y);
        for (auto* child : rig.tray->getChildren())
        {
            EXPECT_GE(child->getWidth(), 0) << child->getName();
            EXPECT_GE(child->getHeight(), 0) << child->getName();
        }
        EXPECT_GE(rig.tray->getStatusBounds().getWidth(), 0);
        EXPECT_GE(rig.tray->getStatusBounds().getHeight(), 0);
        EXPECT_GE(rig.tray->getSourceToggle().getWidth(), 0.0f);
        galdris_ui_test::paintComponent(*rig.tray);
    }
}
} // namespace
