/*
 * Paints a face into an image and judges it by single pixels, then checks the text helpers behind
 * its readouts and labels and counts how often its cached layer is drawn. Tests that need a loaded
 * face call loadCaptureAndCabinet, then syncPlates, and paint after that. The lamp and veil tests
 * change a parameter and paint the same face again to compare. Sample points are fixed coordinates
 * on the face at its starting size, so moving something in the layout means moving them too.
 */
#include "board_ui/look/Fonts.h"
#include "galdris_ui/face/FacePhoto.h"
#include "galdris_ui/face/FaceTexts.h"
#include "galdris_ui/look/EngravedText.h"
#include "galdris_ui/widgets/LatencyLineFit.h"
#include "tests/galdris_ui/face/FaceTestSupport.h"
#include "tests/galdris_ui/face/FaceUiSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using galdris_ui_test::FaceRig;
using galdris_ui_test::paintFace;

juce::Colour pixel(const juce::Image& image, int x, int y) { return image.getPixelAt(x, y); }

// The sample lies near the top of the engage switch, whose design rectangle spans x 95 to 171 and
// y 622 to 698. Nothing here switches the face on, so the first paint relies on the rig being
// engaged once the capture and cabinet are loaded.
TEST(FacePaint, TheEngageLampIsLitOnlyWhileEngaged)
{
    FaceRig rig;
    ASSERT_TRUE(rig.loadCaptureAndCabinet());
    rig.face->syncPlates();
    const auto lit = pixel(paintFace(*rig.face), 135, 626);
    rig.setPlain("engaged", 0.0f);
    const auto dark = pixel(paintFace(*rig.face), 135, 626);
    EXPECT_GT(lit.getRed(), 200) << lit.toDisplayString(false);
    EXPECT_GT(lit.getGreen(), 120);
    EXPECT_LT(dark.getRed(), 80) << dark.toDisplayString(false);
}

TEST(FacePaint, TheBadgeCentreIsOrangeOnlyWithACapture)
{
    FaceRig rig;
    const auto empty = pixel(paintFace(*rig.face), 190, 196);
    ASSERT_TRUE(rig.loadCaptureAndCabinet());
    rig.face->syncPlates();
    const auto loaded = pixel(paintFace(*rig.face), 190, 196);
    EXPECT_GT(loaded.getRed(), 150) << loaded.toDisplayString(false);
    // Orange is tested as an order of channels, red well above green and green above blue, so
    // small shifts of shade do not fail it.
    EXPECT_GT(loaded.getRed(), loaded.getGreen() + 30);
    EXPECT_GT(loaded.getGreen(), loaded.getBlue());
    EXPECT_LT(empty.getRed(), 70) << empty.toDisplayString(false);
    EXPECT_GE(empty.getGreen(), empty.getRed()) << "the green body shows through";
}

// A skin that is red throughout tells the two bodies apart at one pixel: green dominates when the
// photograph is drawn, red when the body is painted from the skin's colours.
TEST(FacePaint, AnUndecodablePhotographGivesThePaintedBody)
{
    galdris_ui::Skin red;
    red.colours = { 0xFFC00000, 0xFFC00000, 0xFFC00000 };
    FaceRig photographed(false, red);
    const auto overPhoto = pixel(paintFace(*photographed.face), 100, 420);
    EXPECT_GT(overPhoto.getGreen(), overPhoto.getRed()) << "the green photograph, not the skin's red";

    // The switch is global, so it is on just while the second face is built and off again before
    // anything else runs. The paint comes later and must still show red, so a face has to settle
    // on its body when it is built, not at each paint.
    galdris_ui::setFacePhotoUndecodableForTesting(true);
    FaceRig painted(false, red);
    galdris_ui::setFacePhotoUndecodableForTesting(false);
    const auto body = pixel(paintFace(*painted.face), 100, 420);
    EXPECT_GT(body.getRed(), 150) << body.toDisplayString(false);
    EXPECT_LT(body.getGreen(), 40);
}

TEST(FacePaint, TheBypassVeilDarkensTheBodyButNotTheControls)
{
    FaceRig rig;
    ASSERT_TRUE(rig.loadCaptureAndCabinet());
    rig.face->syncPlates();
    const auto engaged = paintFace(*rig.face);
    rig.setPlain("engaged", 0.0f);
    const auto bypassed = paintFace(*rig.face);

    const auto before = pixel(engaged, 190, 600), after = pixel(bypassed, 190, 600);
    // The veil colour is laid over the body at an opacity of 115 / 255, which leaves 140 / 255 of
    // what was there. A red channel of 100 becomes (140 * 100 + 115 * 16) / 255 = 62.1; the
    // tolerance of 2 absorbs rounding.
    const int veil[] = { 0x10, 0x0C, 0x0A };
    const int channelsBefore[] = { before.getRed(), before.getGreen(), before.getBlue() };
    const int channelsAfter[] = { after.getRed(), after.getGreen(), after.getBlue() };
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(channelsAfter[c], (140 * channelsBefore[c] + 115 * veil[c]) / 255.0, 2.0) << "channel " << c;

    const auto knobBefore = pixel(engaged, 96, 528), knobAfter = pixel(bypassed, 96, 528); // INPUT's body
    // Exact equality is intended: the knob is drawn above the veil, so bypassing may not change
    // its pixels at all.
    EXPECT_EQ(knobBefore.getARGB(), knobAfter.getARGB());
    EXPECT_GT(knobBefore.getRed(), knobBefore.getBlue() + 20) << "brass";
}

// Input and output map 0..1 to 24 * value - 12 dB. The value 0.498 gives -0.048, which rounds to
// zero and must not read "-0.0 dB". Spread rounds to a whole percentage before the wording is
// chosen, so 0.004 is 0 and reads "CENTRE", while 0.006 is 1 and reads "1% WIDE".
TEST(FacePaint, KnobReadoutsRoundWithoutANegativeZero)
{
    const struct
    {
        const char* id;
        float value;
        const char* text;
    } cases[] = {
        { "input", 0.5f, "0.0 dB" },     { "input", 0.498f, "0.0 dB" },    { "input", 0.502f, "0.0 dB" },
        { "input", 0.52f, "+0.5 dB" },   { "input", 0.0f, "-12.0 dB" },    { "output", 1.0f, "+12.0 dB" },
        { "output", 0.6458f, "+3.5 dB" }, { "output", 0.47f, "-0.7 dB" },  { "spread", 0.004f, "CENTRE" },
        { "spread", 0.006f, "1% WIDE" }, { "spread", 0.4f, "40% WIDE" },  { "spread", 1.0f, "100% WIDE" },
        { "mix", 1.0f, "100" },          { "mix", 0.333f, "33" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(galdris_ui::knobReadout(c.id, c.value), c.text) << c.id << " at " << c.value;
}

TEST(FacePaint, TheVersionLabelFollowsItsVariables)
{
    using galdris_ui_test::ScopedVariable;
    // A replacement text gets the same "v" in front as the built-in version. The hide variable is
    // not a plain test for being set: "1" and "10" hide the label, "0" leaves it. The built-in
    // version is spelled out in these rows, so they have to change along with it.
    const struct
    {
        const char* text;
        const char* hide;
        const char* shown;
    } cases[] = {
        { nullptr, nullptr, "v1.2.13" }, { "2.0-beta", nullptr, "v2.0-beta" }, { "", nullptr, "v1.2.13" },
        { nullptr, "1", "" },            { nullptr, "10", "" },                { nullptr, "0", "v1.2.13" },
        { "2.0-beta", "", "v2.0-beta" },
    };
    for (const auto& c : cases)
    {
        ScopedVariable text("TOVREL_FACE_VERSION_TEXT", c.text);
        ScopedVariable hide("TOVREL_FACE_VERSION_HIDE", c.hide);
        EXPECT_EQ(galdris_ui::versionLabelText(), c.shown);
    }

    // Painted under the title rule: the label's pixels vanish when it is hidden.
    const auto ink = [](const juce::Image& image)
    {
        // A maximum is used because thin letters cover few pixels: one bright stroke raises it,
        // while an average would sink towards the background.
        int brightest = 0;
        for (int y = 125; y < 135; ++y)
            for (int x = 170; x < 210; ++x)
                brightest = juce::jmax(brightest, static_cast<int>(image.getPixelAt(x, y).getBrightness() * 255.0f));
        return brightest;
    };
    int shown = 0, hidden = 0;
    {
        FaceRig rig;
        shown = ink(paintFace(*rig.face));
    }
    {
        // Declared before the rig, so the variable is in place while the face is built and
        // painted, and goes away after the face.
        ScopedVariable hide("TOVREL_FACE_VERSION_HIDE", "1");
        FaceRig rig;
        hidden = ink(paintFace(*rig.face));
    }
    EXPECT_GT(shown, hidden + 60);
}

TEST(FacePaint, TheLatencyLineBreaksBeforeResampledAndShrinksToStayLeftOfTheMaker)
{
    const auto font = board::fonts::faceSans(7.0f);
    const auto split = galdris_ui::fitLatencyLine("12 SAMPLES LATENCY  .  RESAMPLED", font);
    EXPECT_EQ(split.first, "12 SAMPLES LATENCY");
    EXPECT_TRUE(split.resampled);
    EXPECT_EQ(split.baseline, 722.0f);
    EXPECT_EQ(split.resampledBaseline, 732.0f);
    EXPECT_EQ(split.fontHeight, 7.0f);
    EXPECT_EQ(split.tracking, 1.8f);
    // The line is centred on 75 until half its width would reach past the left limit; from then on
    // it starts at that limit and its centre moves right.
    EXPECT_NEAR(split.centreX, std::max(75.0f, split.leftLimit + split.width / 2.0f), 1e-4f) << "at 75, or starting at A";

    const auto plain = galdris_ui::fitLatencyLine("ZERO LATENCY", font);
    EXPECT_FALSE(plain.resampled);
    EXPECT_EQ(plain.first, "ZERO LATENCY");

    const auto maker = galdris_ui::trackedTextWidth("TOVREL", board::fonts::faceSerif(10.0f), 3.2f);
    // The maker's name is centred on 190, and the line must end 8 short of its left edge. A name
    // 60 wide would put the limit at 190 - 30 - 8 = 152.
    EXPECT_NEAR(split.rightLimit, 190.0f - maker / 2.0f - 8.0f, 1e-4f);

    const auto longLine = galdris_ui::fitLatencyLine(juce::String::repeatedString("W", 60), font);
    EXPECT_GE(longLine.tracking, 0.8f);
    EXPECT_LT(longLine.fontHeight, 7.0f);
    EXPECT_GE(longLine.centreX - longLine.width / 2.0f, longLine.leftLimit - 1e-3f);
    EXPECT_LE(longLine.centreX + longLine.width / 2.0f, longLine.rightLimit) << "it ends left of the maker's name";
    // The reported width must belong to the final font height and tracking, because the limit
    // checks above are computed from it.
    EXPECT_NEAR(longLine.width, galdris_ui::trackedTextWidth(longLine.first, font.withHeight(longLine.fontHeight), longLine.tracking),
                1e-3f);

    // Lines of every length: spacing goes first, the font shrinks only when spacing is not enough.
    const float room = split.rightLimit - split.leftLimit;
    for (int n = 8; n <= 60; ++n)
    {
        SCOPED_TRACE(n);
        const auto text = juce::String::repeatedString("8", n) + "  .  RESAMPLED";
        const auto fit = galdris_ui::fitLatencyLine(text, font);
        // The length proves that the suffix was split off and that no character was cut to make
        // the line fit.
        EXPECT_EQ(fit.first.length(), n);
        EXPECT_GE(fit.tracking, 0.8f);
        EXPECT_LE(fit.centreX + fit.width / 2.0f, fit.rightLimit + 1e-3f);
        EXPECT_GE(fit.centreX - fit.width / 2.0f, fit.leftLimit - 1e-3f);
        // Both conditions measure the text independently of the fit. If it fits at the tightest
        // spacing of 0.8 the font must stay at 7, and if it fits at 1.8 the spacing must stay
        // untouched too.
        if (galdris_ui::trackedTextWidth(fit.first, font, 0.8f) <= room)
        {
            EXPECT_EQ(fit.fontHeight, 7.0f);
        }
        if (galdris_ui::trackedTextWidth(fit.first, font, 1.8f) <= room)
        {
            EXPECT_EQ(fit.tracking, 1.8f);
        }
    }
}

// The counter is compared after each paint, so a step shows whether it made the cached layer
// stale. Parameter changes are followed by tickForTesting before the paint, as that is where the
// face gets to notice a new mode.
TEST(FacePaint, TheCacheIsRenderedOncePerSizeScaleAndMode)
{
    FaceRig rig;
    auto& face = *rig.face;
    EXPECT_EQ(face.cacheRenderCount(), 0);
    paintFace(face);
    EXPECT_EQ(face.cacheRenderCount(), 1) << "the first paint";
    paintFace(face);
    EXPECT_EQ(face.cacheRenderCount(), 1) << "a repeat at the same pixel scale";
    paintFace(face, 2.0f);
    EXPECT_EQ(face.cacheRenderCount(), 2) << "another pixel scale";
    paintFace(face, 2.0f);
    EXPECT_EQ(face.cacheRenderCount(), 2);

    face.setSize(400, 760);
    paintFace(face, 2.0f);
    EXPECT_EQ(face.cacheRenderCount(), 3) << "after resized";

    // Nothing was loaded or changed here, yet syncPlates has to force a new rendering: it does not
    // compare old and new content first.
    face.syncPlates();
    paintFace(face, 2.0f);
    EXPECT_EQ(face.cacheRenderCount(), 4) << "after syncPlates";

    face.tickForTesting(); // the first tick: enabling, nothing of the mode changed
    paintFace(face, 2.0f);
    EXPECT_EQ(face.cacheRenderCount(), 4);

    rig.setPlain("gate", 2.0f);
    face.tickForTesting();
    paintFace(face, 2.0f);
    EXPECT_EQ(face.cacheRenderCount(), 4) << "a parameter that the static layer does not show";

    rig.setPlain("second", 1.0f);
    face.tickForTesting();
    paintFace(face, 2.0f);
    EXPECT_EQ(face.cacheRenderCount(), 5) << "a mode change";
}
} // namespace
