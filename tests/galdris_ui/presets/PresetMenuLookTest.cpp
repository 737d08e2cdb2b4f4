/*
 * Checks the preset bar's number text, bounds, menu colours and painted pixels on a real face, and
 * the recess the bar lies in. The bar's controls are children of the face, found by name and
 * rendered one at a time, so pixel coordinates count from each control's own corner. A white
 * ground brings out dark paint and a black one light paint; countPixels then measures how much of
 * a colour lies in an area. The look asks callbacks for the number and the badge, and has to
 * position the label again when the badge changes.
 */
#include "galdris_ui/presets/PresetMenuLook.h"
#include "galdris_ui/presets/PresetWell.h"
#include "tests/galdris_ui/face/FaceTestSupport.h"
#include "tests/galdris_ui/face/FaceUiSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>

namespace
{
TEST(PresetMenuLook, TheNumberChipShowsTwoDigitsOrDashes)
{
    // The number is the id less 100, padded to two digits: 107 gives "07" and 200 gives "100". Ids
    // run from 101 to 8999; 0, 100, 9000 and negative ones give dashes.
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
        // Compares addresses: all four controls must use the face's one look object, not an equal
        // copy.
        EXPECT_EQ(&control->getLookAndFeel(), &look) << name;
    }
    auto& box = face.getPresetBox();
    EXPECT_EQ(box.getTextWhenNothingSelected(), "- Manual -");
    ASSERT_TRUE(look.numberText);
    // A combo box with nothing selected reports id 0, which is outside the preset range.
    EXPECT_EQ(look.numberText(box), "--");
    box.addItem("First", 101);
    box.addItem("Second", 102);
    box.setSelectedId(102, juce::dontSendNotification);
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

namespace
{
// Counts the pixels that pass the test. The right and bottom edges are excluded, so { 0, 0, 7, 28
// } covers columns 0 to 6.
int countPixels(const juce::Image& image, juce::Rectangle<int> area, const std::function<bool(juce::Colour)>& test)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += test(image.getPixelAt(x, y)) ? 1 : 0;
    return n;
}

juce::Component& barControl(galdris_ui::Face& face, const char* name)
{
    for (auto* child : face.getChildren())
        if (child->getName() == name)
            return *child;
    // A reference cannot say "not found", so a wrong name throws, and GoogleTest reports that as a
    // failure of the running test.
    throw std::runtime_error(name);
}

// The bar's controls at their design sizes: the number chip, the round arrows with their
// triangles, and the caption that stops 8 units inside the bar.
TEST(PresetMenuLook, PaintsTheChipTheArrowsAndTheCaptionInsideTheBar)
{
    galdris_ui_test::FaceRig rig;
    auto& face = *rig.face;
    const auto accent = face.getAccent().colour(0);

    const auto box = galdris_ui_test::render(face.getPresetBox(), juce::Colours::white);
    const auto chipFill = box.getPixelAt(12, 20);
    // 255 x 0.65 = 165.75, which rounds to 166.
    EXPECT_NEAR(chipFill.getRed(), 166, 3) << "black at 35 % over white: " << chipFill.toDisplayString(true);
    EXPECT_EQ(countPixels(box, { 0, 0, 7, 28 }, [](juce::Colour c) { return c != juce::Colours::white; }), 0);
    const auto onBlack = galdris_ui_test::render(face.getPresetBox(), juce::Colours::black);
    EXPECT_TRUE(galdris_ui_test::nearColour(onBlack.getPixelAt(8, 14), 0x3A, 0x33, 0x46, 40)) << "the chip's outline";
    // Loose enough for antialiased glyph edges, yet the chip's dark outline stays below both
    // limits and is not counted as text.
    const auto ivory = [](juce::Colour c) { return c.getRed() > 120 && c.getBlue() > 100; };
    EXPECT_GT(countPixels(onBlack, { 41, 4, 120, 20 }, ivory), 20) << "\"- Manual -\" in the label's place, right of the chip";

    for (const char* name : { "preset:prev", "preset:next" })
    {
        SCOPED_TRACE(name);
        const auto arrow = galdris_ui_test::render(barControl(face, name), juce::Colours::white);
        // The corner lies outside the round pill, so the ground must show through.
        EXPECT_EQ(arrow.getPixelAt(0, 0), juce::Colours::white);
        EXPECT_TRUE(galdris_ui_test::nearColour(arrow.getPixelAt(4, 14), 0x2A, 0x23, 0x38, 4)) << "the pill";
        EXPECT_TRUE(galdris_ui_test::nearColour(arrow.getPixelAt(13, 14), 0xD9, 0xD4, 0xCC, 40)) << "the triangle";
    }
    // The triangles point away from the box: "<" is wider on its right, ">" on its left.
    const auto light = [](juce::Colour c) { return c.getBrightness() > 0.6f && c.getSaturation() < 0.2f; };
    const auto previous = galdris_ui_test::render(barControl(face, "preset:prev"), juce::Colours::black);
    const auto next = galdris_ui_test::render(barControl(face, "preset:next"), juce::Colours::black);
    // Both areas are four columns wide and meet at x = 13, so the side with more light pixels is
    // the triangle's wide base. The dark pill fails the brightness limit and adds nothing to
    // either count.
    EXPECT_GT(countPixels(previous, { 13, 8, 4, 12 }, light), countPixels(previous, { 9, 8, 4, 12 }, light));
    EXPECT_GT(countPixels(next, { 9, 8, 4, 12 }, light), countPixels(next, { 13, 8, 4, 12 }, light));

    auto& menuButton = barControl(face, "preset:menu");
    // The columns below depend on these bounds: 292 + 78 = 370 is the bar's end, and 8 less is
    // 362, column 70 of the button.
    ASSERT_EQ(menuButton.getBounds(), juce::Rectangle<int>(292, 18, 78, 28));
    const auto caption = galdris_ui_test::render(menuButton, juce::Colours::black);
    // The limit on red drops faint edge pixels; the sum of the red and blue differences then keeps
    // what is close to the accent.
    const auto accentInk = [accent](juce::Colour c)
    { return c.getRed() > 120 && std::abs(c.getRed() - accent.getRed()) + std::abs(c.getBlue() - accent.getBlue()) < 120; };
    EXPECT_GT(countPixels(caption, { 0, 0, 70, 28 }, accentInk), 30);
    // Columns 71 to 77 must stay free of ink. Column 70, right at the caption's limit, is in
    // neither count.
    EXPECT_EQ(countPixels(caption, { 71, 0, 7, 28 }, accentInk), 0) << "the bar ends at 370, the caption at 362";
}

TEST(PresetMenuLook, ABadgeNarrowsTheLabelAndIsDrawnAtTheBoxsRightEnd)
{
    galdris_ui_test::FaceRig rig;
    auto& face = *rig.face;
    auto& look = face.getPresetLook();
    auto& box = face.getPresetBox();
    juce::Label label;
    look.positionComboBoxText(box, label);
    // The label starts at 40, past the chip, and its 128 units leave 2 free at the right of the
    // 170-wide box.
    EXPECT_EQ(label.getBounds(), juce::Rectangle<int>(40, 1, 170 - 42, 26)) << "no badge";
    EXPECT_FLOAT_EQ(label.getFont().getHeight(), 14.0f);
    EXPECT_EQ(label.findColour(juce::Label::textColourId), juce::Colour(0xFFECE4D3));

    look.badgeText = [](juce::ComboBox&) { return juce::String("NEW"); };
    const int b = look.badgeWidth(box);
    EXPECT_GT(b, 2);
    // A new badge does not move the label by itself; it is narrowed only when it is positioned
    // again.
    look.positionComboBoxText(box, label);
    // The badge costs its width plus 6. With b = 30 the label is 92 wide.
    EXPECT_EQ(label.getWidth(), 170 - (b + 6) - 42);
    const auto image = galdris_ui_test::render(box, juce::Colours::black);
    // The badge ends 4 units before the box's right edge; with b = 30 it covers columns 136 to
    // 165.
    EXPECT_GT(countPixels(image, { 170 - b - 4, 0, b, 28 }, [](juce::Colour c) { return c.getRed() > 100; }), 5);
    look.badgeText = nullptr;
}

// The well: dark at its top under the inner shadow, lighter towards its bottom, with a catch of
// light along the lower lip's middle but not at its ends.
TEST(PresetWell, IsARecessWithALitLowerLip)
{
    juce::Image image(juce::Image::ARGB, 220, 60, true);
    {
        juce::Graphics g(image);
        g.fillAll(juce::Colours::grey);
        galdris_ui::drawPresetWell(g, { 10.0f, 10.0f, 200.0f, 40.0f });
    }
    // The well fills rows 10 to 49, so these probes lie three rows below its top edge and five
    // above its last row.
    const auto top = image.getPixelAt(110, 13), low = image.getPixelAt(110, 44);
    EXPECT_LT(galdris_ui_test::brightness(top), 6.0f) << top.toDisplayString(true);
    EXPECT_GT(galdris_ui_test::brightness(low), galdris_ui_test::brightness(top) + 8.0f) << low.toDisplayString(true);
    // Row 49 is the well's last one. The second probe sits near the lower left corner, where the
    // light along the lip has to be weaker.
    const auto lip = image.getPixelAt(110, 49), lipEnd = image.getPixelAt(24, 45);
    EXPECT_GT(galdris_ui_test::brightness(lip), galdris_ui_test::brightness(low) + 15.0f) << lip.toDisplayString(true);
    EXPECT_LT(galdris_ui_test::brightness(lipEnd), galdris_ui_test::brightness(lip)) << lipEnd.toDisplayString(true);
    // Two rows above the well the bevel has changed the ground; six rows above, the grey must be
    // untouched.
    EXPECT_NE(image.getPixelAt(110, 8), juce::Colours::grey) << "the outer bevel";
    EXPECT_EQ(image.getPixelAt(110, 4), juce::Colours::grey);
}
} // namespace
