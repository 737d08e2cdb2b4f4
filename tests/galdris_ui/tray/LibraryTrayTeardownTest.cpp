#include "tests/galdris_ui/tray/TrayTestSupport.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
// The face goes while its tray is open with the pointer on a row, a search change still on its
// way and the TONE3000 frame made: under the address sanitizer and JUCE's leak detector nothing
// may be left pointing at the tray.
TEST(LibraryTrayTeardown, TheFaceGoesWithTheTrayOpenAndThePointerOnARow)
{
    for (const bool tone3000First : { false, true })
    {
        SCOPED_TRACE(tone3000First);
        galdris_ui_test::FaceRig rig;
        auto& library = rig.processor.library;
        ASSERT_TRUE(library.importFile(galdris_ui_test::writeCapture("a1.nam", "A1", "amp").getFullPathName().toStdString(), "Pack").ok);
        ASSERT_TRUE(library.importFile(galdris_ui_test::writeCapture("s1.nam", "S1", "amp").getFullPathName().toStdString(), {}).ok);
        ASSERT_TRUE(rig.processor.loadFromLibrary(0, "a1.nam"));
        rig.face->tickForTesting();

        galdris_ui_test::pressCentre(rig.face->getPlate(0));
        auto& tray = rig.face->getTray();
        ASSERT_TRUE(tray.isVisible());
        if (tone3000First)
        {
            tray.setSource(true);
            tray.setSource(false);
        }
        auto* row = tray.rowComponent(1);
        ASSERT_NE(row, nullptr);
        row->mouseEnter(galdris_ui_test::clickEvent(*row, galdris_ui_test::rowMiddle(*row), 0));
        row->mouseMove(galdris_ui_test::clickEvent(*row, galdris_ui_test::rowMiddle(*row), 0));
        ASSERT_TRUE(row->isHovered());
        galdris_ui_test::clickRow(*row);
        tray.getSearch().insertTextAtCaret("s"); // its change message is still queued
        galdris_ui_test::paintFace(*rig.face);

        juce::Component::SafePointer<juce::Component> gone(row);
        rig.face.reset();
        EXPECT_EQ(gone.getComponent(), nullptr);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    }
    galdris_ui::LibraryTray::lastSourceWasTone3000 = false;
}
} // namespace
