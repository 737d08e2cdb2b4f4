/*
 * Tests one row of a tone's model list against a page fed by a loopback server: the tag it shows,
 * the clicks it takes and how it paints while playing. A tone is served and opened before rows are
 * made, since a row takes its model from the page. Rows keep no playing state that the tests must
 * refresh: a preview or a library load changes what the same row reports.
 */
#include "board_ui/look/Fonts.h"
#include "galdris_ui/look/EngravedText.h"
#include "galdris_ui/t3k/ModelRow.h"
#include "galdris_ui/t3k/TonePageStrings.h"
#include "tests/galdris_ui/t3k/TonePageSupport.h"
#include "tests/galdris_ui/tray/TrayTestSupport.h"

namespace
{
using namespace galdris_ui_test;
using galdris_ui::ModelRow;
using quorvane_test::pumpUntil;
namespace strings = galdris_ui::tonePageStrings;

constexpr galdris_ui::Accent kGreen { { 0xFF8FD8B4, 0xFF3F9E77, 0xFF14493A } };

struct RowRig : TonePageRig
{
    // The index is the place in the opened tone's models, and at() throws if the tone is not open
    // or is shorter. The fixed 328 by 26 size is what the pixel probes below rely on.
    std::unique_ptr<ModelRow> rowFor(int index)
    {
        auto row = std::make_unique<ModelRow>(*page, kGreen);
        row->setBounds(0, 0, 328, 26);
        row->setModel(page->toneModels().at((size_t) index));
        return row;
    }
};

// Builds a release to hand straight to mouseUp, with no real pointer involved. The last argument
// tells JUCE whether the mouse moved far enough to count as a drag.
juce::MouseEvent upEvent(juce::Component& c, bool dragged)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> at(40.0f, 13.0f);
    return juce::MouseEvent(source, at, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &c, &c, now, at, now, 1, dragged);
}

TEST(ModelRow, TagsFollowWhatPlaysLoadsAndIsKept)
{
    RowRig rig;
    rig.serveTone(42, "nam", { 7, 8, 9 });
    // The file's answer is held back until release(), so the loading tag can be checked without
    // racing the download.
    rig.server.on("/m/9.nam", reply(200, captureBytes("Model 9"), true));
    rig.keepInLibrary(42, 8, "kept8.nam");
    ASSERT_TRUE(rig.openAndWait(42));
    auto idle = rig.rowFor(0);
    auto kept = rig.rowFor(1);
    auto fetching = rig.rowFor(2);
    EXPECT_EQ(idle->statusTag(), strings::clickToPlay);
    EXPECT_EQ(kept->statusTag(), strings::inLibrary);
    EXPECT_EQ(idle->getTitle(), "Model 7");

    rig.page->previewModel(9);
    EXPECT_EQ(fetching->statusTag(), strings::loadingTag);
    rig.server.release();
    ASSERT_TRUE(rig.waitForPreview());
    EXPECT_EQ(fetching->statusTag(), strings::playing);
    EXPECT_TRUE(fetching->isPlaying());
    EXPECT_EQ(idle->statusTag(), strings::clickToPlay);

    // Kept and playing: the kept file in the slot.
    ASSERT_TRUE(rig.processor.loadFromLibrary(0, "kept8.nam"));
    EXPECT_TRUE(kept->isPlaying());
    // Being in the library outranks playing in the tag, so isPlaying is what tells that this row
    // sounds.
    EXPECT_EQ(kept->statusTag(), strings::inLibrary);
    EXPECT_FALSE(fetching->isPlaying()) << "the preview was replaced";
}

TEST(ModelRow, AToneThatDoesNotFitShowsNoTagAndTakesNoClick)
{
    RowRig rig;
    rig.serveTone(42, "ir", { 7, 8 });
    ASSERT_TRUE(rig.openAndWait(42));
    auto row = rig.rowFor(0);
    EXPECT_EQ(row->statusTag(), "");
    // Counted after the tone has opened, so any request beyond this number would come from the
    // click.
    const auto before = rig.server.requestCount();
    row->mouseUp(upEvent(*row, false));
    EXPECT_EQ(rig.page->previewingModelId, 0);
    EXPECT_EQ(rig.server.requestCount(), before);
}

TEST(ModelRow, AClickOrThePressPreviewsADragDoesNot)
{
    RowRig rig;
    rig.serveTone(42, "nam", { 7, 8 });
    ASSERT_TRUE(rig.openAndWait(42));
    auto first = rig.rowFor(0);
    auto second = rig.rowFor(1);

    first->mouseUp(upEvent(*first, true));
    EXPECT_EQ(rig.page->previewingModelId, 0) << "a drag scrolls the list";
    first->mouseUp(upEvent(*first, false));
    EXPECT_EQ(rig.page->previewingModelId, 7);
    ASSERT_TRUE(rig.waitForPreview());
    EXPECT_EQ(rig.page->playingId(), 7);

    // Made directly: JUCE hands handlers out only to components on a window.
    const auto handler = second->createAccessibilityHandler();
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->getRole(), juce::AccessibilityRole::button);
    // The accessibility press must start the same preview as a click, here replacing model 7 with
    // model 8.
    EXPECT_TRUE(handler->getActions().invoke(juce::AccessibilityActionType::press));
    EXPECT_EQ(rig.page->previewingModelId, 8);
    ASSERT_TRUE(rig.waitForPreview());
    EXPECT_EQ(rig.page->playingId(), 8);
}

TEST(ModelRow, APlayingRowIsFilledAndDotted)
{
    RowRig rig;
    rig.serveTone(42, "nam", { 7, 8 });
    ASSERT_TRUE(rig.openAndWait(42));
    auto playing = rig.rowFor(0);
    auto idle = rig.rowFor(1);
    rig.page->previewModel(7);
    ASSERT_TRUE(rig.waitForPreview());

    const auto lit = paintComponent(*playing);
    const auto dark = paintComponent(*idle);
    // The fill: accent colour 2 at alpha 140, inside the rounded corners, clear of the text.
    const auto fill = lit.getPixelAt(200, 4);
    // The tolerance leaves room for rounding when a translucent colour is stored and read back.
    EXPECT_NEAR(fill.getAlpha(), 140, 3);
    EXPECT_NEAR(fill.getGreen(), kGreen.colour(2).getGreen(), 3);
    EXPECT_EQ(dark.getPixelAt(200, 4).getAlpha(), 0);
    EXPECT_EQ(lit.getPixelAt(1, 1).getAlpha(), 0) << "corners stay clear";

    // The dot, 7 pixels left of the tag, in accent colour 0.
    const auto font = board::fonts::faceSans(6.5f, juce::Font::bold);
    // Works the tag's left edge out from the right: row width less a 12-pixel margin less the
    // text. A tag 40 wide would start at 276, with its dot at 269. The font and spacing must match
    // the row's own.
    const float tagLeft = 328.0f - 12.0f - galdris_ui::trackedTextWidth(strings::playing, font, 1.5f);
    const auto dot = lit.getPixelAt(juce::roundToInt(tagLeft - 7.0f), 13);
    // A wider tolerance than for the fill, since the dot is small and its centre can fall between
    // pixels.
    EXPECT_NEAR(dot.getRed(), kGreen.colour(0).getRed(), 12);
    EXPECT_NEAR(dot.getGreen(), kGreen.colour(0).getGreen(), 12);
}
} // namespace
