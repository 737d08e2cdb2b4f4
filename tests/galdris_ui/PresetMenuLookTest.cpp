/*
 * Checks the look shared by the preset controls, first through the free function that turns an
 * item id into number text, then through a face that has the look installed. The second test reads
 * the look's bounds, its assignment to the four controls, its number callback and its menu
 * colours, and ends by replacing the box's popup hook and counting the call.
 */
#include "galdris_ui/PresetMenuLook.h"
#include "tests/galdris_ui/FaceTestSupport.h"

#include <gtest/gtest.h>

namespace
{
TEST(PresetMenuLook, TheNumberChipShowsTwoDigitsOrDashes)
{
    // The number is the id less 100, padded to two digits: 101 gives 01 and 8999 gives 8899. Ids
    // below 101 and from 9000 up give dashes.
    const struct
    {
        int id;
        const char* text;
    } cases[] = { { 0, "--" },     { 100, "--" },   { 101, "01" },   { 112, "12" },
                  { 107, "07" },   { 200, "100" },  { 250, "150" },   { 8999, "8899" }, { 9000, "--" }, { -101, "--" } };
    for (const auto& c : cases)
        EXPECT_EQ(galdris_ui::presetNumberText(c.id), c.text) << c.id;
}

TEST(PresetMenuLook, TheFaceGivesTheBarItsLookBoundsAndNumberText)
{
    galdris_ui_test::FaceRig rig;
    auto& face = *rig.face;
    auto& look = face.getPresetLook();
    EXPECT_EQ(look.barBounds, face.getLayout().presetBar);
    for (const char* name : { "preset:box", "preset:prev", "preset:next", "preset:menu" })
    {
        juce::Component* control = nullptr;
        for (auto* child : face.getChildren())
            if (child->getName() == name)
                control = child;
        ASSERT_NE(control, nullptr) << name;
        // Comparing addresses makes a copy of the look fail.
        EXPECT_EQ(&control->getLookAndFeel(), &look) << name;
    }
    auto& box = face.getPresetBox();
    EXPECT_EQ(box.getTextWhenNothingSelected(), "- Manual -");
    ASSERT_TRUE(look.numberText);
    EXPECT_EQ(look.numberText(box), "--");
    box.addItem("First", 101);
    box.addItem("Second", 102);
    box.setSelectedId(102, juce::dontSendNotification);
    // 102 less 100 is 2, padded to 02.
    EXPECT_EQ(look.numberText(box), "02");

    const auto accent = face.getAccent();
    EXPECT_EQ(look.findColour(juce::PopupMenu::backgroundColourId), juce::Colour(0xFF12100E));
    EXPECT_EQ(look.findColour(juce::PopupMenu::textColourId), juce::Colour(0xFFECE4D3));
    EXPECT_EQ(look.findColour(juce::PopupMenu::headerTextColourId), accent.colour(0));
    EXPECT_EQ(look.findColour(juce::PopupMenu::highlightedBackgroundColourId), accent.colour(1).withAlpha(0.45f));
    EXPECT_EQ(look.findColour(juce::PopupMenu::highlightedTextColourId), juce::Colours::white);

    int shown = 0;
    box.onShowPopup = [&shown] { ++shown; };
    box.showPopup();
    EXPECT_EQ(shown, 1) << "the box's own list never opens";
}
} // namespace
