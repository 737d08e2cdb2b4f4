/*
 * Opens one part of the face at a time, destroys the face while that part is open, closing or just
 * closed, and then keeps the message loop and the processor going. Each case gets a new rig, whose
 * face is loaded, ticked and painted before it is destroyed. The processor belongs to the rig and
 * outlives the face, so a listener or queued message that was not let go would be reached
 * afterwards.
 */
#include "tests/galdris_ui/face/FaceTestSupport.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
// The face goes with whatever it has open: a knob's value field, the tray, the second card, the
// preset card (open, or closing from its own Return key). Under the address sanitizer this finds
// any child left pointing at a dead look or callback.
TEST(FaceTeardown, GoesWithAKnobEditorTheTrayOrTheCardOpen)
{
    // The openers return void so that ASSERT can be used in them; a failed one leaves only the
    // lambda, and the teardown still runs.
    const struct
    {
        const char* what;
        std::function<void(galdris_ui::Face&)> open;
    } cases[] = {
        { "a knob's value field", [](galdris_ui::Face& face) {
             face.getKnob(0).showValueEditor();
             ASSERT_NE(face.getKnob(0).valueEditor(), nullptr);
         } },
        { "the tray", [](galdris_ui::Face& face) {
             galdris_ui_test::pressCentre(face.getPlate(1));
             ASSERT_TRUE(face.getTray().isVisible());
         } },
        { "the second card", [](galdris_ui::Face& face) {
             galdris_ui_test::pressCentre(face.getSecondDoor());
             ASSERT_TRUE(face.getSecondCard()->isVisible());
         } },
        { "the preset panel", [](galdris_ui::Face& face) {
             face.getPresetPanel().open(galdris_ui::PresetPanel::Kind::save, {}, "Plexi");
         } },
        { "the preset card with its name field", [](galdris_ui::Face& face) {
             face.openPresetPanel(galdris_ui::PresetPanel::Kind::save);
             ASSERT_NE(face.getPresetPanel().nameEditor(), nullptr);
         } },
        { "the preset card just told Return", [](galdris_ui::Face& face) {
             face.openPresetPanel(galdris_ui::PresetPanel::Kind::save);
             ASSERT_NE(face.getPresetPanel().nameEditor(), nullptr);
             // No message is dispatched after the key, so the face is destroyed before any closing
             // left to the message loop can happen.
             face.getPresetPanel().nameEditor()->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
         } },
        { "the preset card closed by Return", [](galdris_ui::Face& face) {
             face.openPresetPanel(galdris_ui::PresetPanel::Kind::save);
             ASSERT_NE(face.getPresetPanel().nameEditor(), nullptr);
             face.getPresetPanel().nameEditor()->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
             // Here the loop runs first, so the card has closed by the time the face goes.
             juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
             ASSERT_FALSE(face.getPresetPanel().isVisible());
         } },
        { "the delete card", [](galdris_ui::Face& face) {
             face.openPresetPanel(galdris_ui::PresetPanel::Kind::remove);
         } },
        { "the second card with a knob's value field", [](galdris_ui::Face& face) {
             galdris_ui_test::pressCentre(face.getSecondDoor());
             face.getSecondCard()->getKnob(8).showValueEditor();
             ASSERT_NE(face.getSecondCard()->getKnob(8).valueEditor(), nullptr);
         } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        galdris_ui_test::FaceRig rig;
        ASSERT_TRUE(rig.loadCaptureAndCabinet());
        rig.face->tickForTesting();
        c.open(*rig.face);
        galdris_ui_test::paintFace(*rig.face);
        // A SafePointer turns null when its component is deleted, which shows that the tray went
        // with the face; it has to be taken before the reset.
        juce::Component::SafePointer<juce::Component> tray(&rig.face->getTray());
        rig.face.reset();
        EXPECT_EQ(tray.getComponent(), nullptr);
        // Anything the face left for the message loop finds it gone.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
        // These changes would reach a face that was still registered with the processor.
        rig.processor.outputPeak = 0.5f;
        rig.processor.postNotice("Still here.", 0);
    }
}
} // namespace
