// The face's settings file and the ripple badge's click.
#include "galdris_ui/face/FaceSettings.h"
#include "platform/files/AppData.h"
#include "tests/galdris_ui/face/FaceTestSupport.h"
#include "tests/galdris_ui/face/FaceUiSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace
{
using galdris_ui_test::FaceRig;
using galdris_ui_test::livingRipples;
using galdris_ui_test::mouseAt;
using galdris_ui_test::peakForLevel;
using galdris_ui_test::ScopedVariable;

// Works the path out again on every call, so it follows the HOME in effect at that moment; the
// case without a home depends on this and keeps the first answer for later.
juce::File settingsFile()
{
    return platform::roamingAppDataFolder().getChildFile("Tovrel").getChildFile("Galdris Face.settings");
}

// The stored "rippleStill" as the XML file holds it; empty when the file or key is missing.
std::optional<juce::String> storedStill()
{
    // A missing file and one that is not well-formed XML both parse to null, so the caller gets an
    // empty optional for either.
    const auto xml = juce::XmlDocument::parse(settingsFile());
    if (xml == nullptr)
        return std::nullopt;
    EXPECT_TRUE(xml->hasTagName("PROPERTIES"));
    for (const auto* value : xml->getChildWithTagNameIterator("VALUE"))
        if (value->getStringAttribute("name") == "rippleStill")
            return value->getStringAttribute("val");
    return std::nullopt;
}

// Returns void because ASSERT_TRUE can only leave a void function. A failed write ends just this
// helper, and the calling case carries on.
void storeStill(const char* value)
{
    settingsFile().getParentDirectory().createDirectory();
    ASSERT_TRUE(settingsFile().replaceWithText(juce::String("<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"rippleStill\" val=\"")
                                               + value + "\"/></PROPERTIES>\n"));
}

// Every case starts and ends without a stored setting: the file is shared by the process.
struct FaceSettings : testing::Test
{
    void SetUp() override { settingsFile().deleteFile(); }
    void TearDown() override { settingsFile().deleteFile(); }
};

// Sets a variable for one scope and puts back what was there.
class RestoredVariable
{
public:
    RestoredVariable(const char* variableName, const char* value) : name(variableName)
    {
        // The old value is copied before setenv runs, since the text getenv points at may change
        // or vanish with the next change to the environment.
        if (const char* before = std::getenv(name))
            previous = before;
        setenv(name, value, 1);
    }
    ~RestoredVariable()
    {
        if (previous)
            setenv(name, previous->c_str(), 1);
        else
            unsetenv(name);
    }

private:
    const char* name;
    // Empty means the variable was not set at all, which is put back with unsetenv; a variable
    // that held empty text is restored as such.
    std::optional<std::string> previous;
};

constexpr juce::Point<float> badgeCentre { 190.0f, 196.0f }; // at 380 x 752

TEST_F(FaceSettings, TwoBadgeClicksStoreStillThenMovingAndANewFaceReadsTheStoredValue)
{
    FaceRig rig;
    auto& face = *rig.face;
    EXPECT_FALSE(face.isRippleStill());
    EXPECT_FALSE(settingsFile().exists()); // reading made no file

    face.mouseDown(mouseAt(face, badgeCentre));
    EXPECT_TRUE(face.isRippleStill());
    EXPECT_EQ(storedStill(), juce::String("1"));
    {
        galdris_ui::Face another(rig.processor, {});
        EXPECT_TRUE(another.isRippleStill());
    }

    face.mouseDown(mouseAt(face, badgeCentre));
    EXPECT_FALSE(face.isRippleStill());
    EXPECT_EQ(storedStill(), juce::String("0"));
    galdris_ui::Face another(rig.processor, {});
    EXPECT_FALSE(another.isRippleStill());
}

// The first click finishes running ripples and the pending echo: the next paint shows the
// badge as it was before any ripple, and no echo follows.
TEST_F(FaceSettings, TheFirstClickStopsRunningRipplesAtOnce)
{
    FaceRig rig;
    ASSERT_TRUE(rig.loadCaptureAndCabinet());
    auto& face = *rig.face;
    rig.processor.outputPeak = 0.0f;
    // Takes the face past its first tick at a silent output, so the picture kept below shows the
    // badge at rest.
    face.tickForTesting();
    const juce::Rectangle<int> badge(17, 157, 346, 78);
    const auto before = galdris_ui_test::paintFace(face).getClippedImage(badge);

    rig.processor.outputPeak = peakForLevel(1.0f);
    // The first tick starts the ripple at level 1 (a peak of 1.0) and the second lets it grow
    // older, while the echo, due on the third, is still pending.
    face.tickForTesting();
    face.tickForTesting();
    ASSERT_EQ(livingRipples(face), 1);
    ASSERT_GT(face.echoCountdownForTesting(), 0);

    // Counts the badge pixels whose red, green and blue differences add up to more than 6: 3 + 2 +
    // 2 counts, 2 + 2 + 2 does not. Tiny blending differences are therefore not taken for a
    // ripple.
    const auto difference = [&before, &badge](const juce::Image& after)
    {
        const auto area = after.getClippedImage(badge);
        int differing = 0;
        for (int y = 0; y < badge.getHeight(); ++y)
            for (int x = 0; x < badge.getWidth(); ++x)
            {
                const auto a = before.getPixelAt(x, y), b = area.getPixelAt(x, y);
                differing += std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen())
                                     + std::abs(a.getBlue() - b.getBlue()) > 6
                                 ? 1
                                 : 0;
            }
        return differing;
    };
    EXPECT_GT(difference(galdris_ui_test::paintFace(face)), 100) << "a ripple is drawn";

    face.mouseDown(mouseAt(face, badgeCentre));
    EXPECT_EQ(livingRipples(face), 0);
    EXPECT_EQ(face.echoCountdownForTesting(), -1);
    EXPECT_EQ(difference(galdris_ui_test::paintFace(face)), 0) << "no ripple is drawn";
    for (int i = 0; i < 4; ++i)
        face.tickForTesting();
    EXPECT_EQ(livingRipples(face), 0) << "no echo and no new ripple while still";
}

TEST_F(FaceSettings, TheVariableDecidesOverTheStoredValue)
{
    // A variable that is set decides alone, even when empty: "1" gives still, while "true", "01"
    // and "" give moving over a stored "1". Only when it is unset does the stored value count, and
    // there "7" works like "1".
    const struct
    {
        const char* stored; // null: no file
        const char* variable;
        bool still;
    } cases[] = {
        { nullptr, "1", true }, { "0", "1", true }, { "1", "true", false }, { "1", "", false },
        { "1", "01", false },   { "1", nullptr, true }, { "0", nullptr, false }, { "7", nullptr, true },
    };
    galdris_ui_test::PedalRig rig;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string("stored ") + (c.stored ? c.stored : "none") + ", variable "
                     + (c.variable ? c.variable : "unset"));
        settingsFile().deleteFile();
        if (c.stored != nullptr)
            storeStill(c.stored);
        // File and variable both have to be in place before the face is built, because nothing in
        // this case tells it to read them again afterwards.
        const ScopedVariable variable("TOVREL_GALDRIS_RIPPLE_STILL", c.variable);
        galdris_ui::Face face(rig.processor, {});
        EXPECT_EQ(face.isRippleStill(), c.still);
    }
}

TEST_F(FaceSettings, WithoutAHomeNothingIsReadOrWrittenAndTheRipplesRun)
{
    storeStill("1");
    // Path and text are taken while HOME is still intact; with HOME empty, settingsFile() would
    // lead elsewhere.
    const auto stored = settingsFile();
    const auto storedText = stored.loadFileAsString();
    galdris_ui_test::PedalRig rig;
    {
        // Ends with the block, so HOME is back before TearDown asks for the settings file to
        // delete.
        const RestoredVariable home("HOME", "");
        ASSERT_EQ(platform::roamingAppDataFolder(), juce::File());
        EXPECT_EQ(galdris_ui::openFaceSettings()->getFile(), juce::File());
        galdris_ui::Face face(rig.processor, {});
        // The stored "1" would make this true, so false shows that the file was not read.
        EXPECT_FALSE(face.isRippleStill());

        face.mouseDown(mouseAt(face, badgeCentre));
        EXPECT_TRUE(face.isRippleStill());
        face.mouseDown(mouseAt(face, badgeCentre));
        EXPECT_FALSE(face.isRippleStill());
    }
    EXPECT_EQ(stored.loadFileAsString(), storedText);
    // With an empty base folder a relative name could end up in the working directory, so neither
    // the folder nor the file may turn up there.
    const auto here = juce::File::getCurrentWorkingDirectory();
    EXPECT_FALSE(here.getChildFile("Tovrel").exists());
    EXPECT_FALSE(here.getChildFile("Galdris Face.settings").exists());
}

// The click area at the design size and at the host's default size, probed just inside and
// just outside each edge.
TEST_F(FaceSettings, TheBadgeAreaFollowsTheFacesScale)
{
    // At 404 x 800 the width sets the scale, 404 / 380 = 1.0632, and the face is 799.5 high; the
    // half pixel left over is shared, so the top is 168 x 1.0632 + 0.25 = 178.86. The margin there
    // is small but still larger than the rounding of these two-decimal values.
    const struct
    {
        int width, height;
        float left, top, w, h, margin;
    } cases[] = {
        { 380, 752, 98.0f, 168.0f, 184.0f, 56.0f, 0.1f },
        { 404, 800, 104.19f, 178.86f, 195.62f, 59.54f, 0.02f },
        { 760, 1504, 196.0f, 336.0f, 368.0f, 112.0f, 0.1f },
    };
    FaceRig rig;
    auto& face = *rig.face;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        face.setSize(c.width, c.height);
        const float right = c.left + c.w, bottom = c.top + c.h, m = c.margin;
        EXPECT_TRUE(face.overBadge({ c.left + m, c.top + m }));
        EXPECT_TRUE(face.overBadge({ right - m, bottom - m }));
        EXPECT_TRUE(face.overBadge({ c.left + c.w / 2.0f, c.top + c.h / 2.0f }));
        EXPECT_FALSE(face.overBadge({ c.left - m, c.top + m }));
        EXPECT_FALSE(face.overBadge({ c.left + m, c.top - m }));
        EXPECT_FALSE(face.overBadge({ right + m, c.top + m }));
        EXPECT_FALSE(face.overBadge({ c.left + m, bottom + m }));
    }
    // At the design size the exact edges count: left and top belong to the area, right (98 + 184 =
    // 282) and bottom (168 + 56 = 224) do not.
    face.setSize(380, 752);
    EXPECT_TRUE(face.overBadge({ 98.0f, 168.0f }));
    EXPECT_TRUE(face.overBadge({ 281.9f, 223.9f }));
    EXPECT_FALSE(face.overBadge({ 282.0f, 224.0f }));
    EXPECT_FALSE(face.overBadge({ 282.0f, 200.0f }));
    EXPECT_FALSE(face.overBadge({ 200.0f, 224.0f }));
}

TEST_F(FaceSettings, TheHandShowsOnlyOverTheBadgeAndClicksElsewhereChangeNothing)
{
    FaceRig rig;
    auto& face = *rig.face;
    const struct
    {
        juce::Point<float> at;
        bool over;
    } points[] = {
        { badgeCentre, true }, { { 98.0f, 168.0f }, true }, { { 97.9f, 196.0f }, false }, { { 190.0f, 224.0f }, false },
        { { 190.0f, 100.0f }, false }, { { 190.0f, 700.0f }, false }, { { 10.0f, 10.0f }, false },
    };
    for (const auto& p : points)
    {
        SCOPED_TRACE(p.at.toString().toStdString());
        face.mouseMove(mouseAt(face, p.at));
        EXPECT_EQ(face.getMouseCursor() == juce::MouseCursor(juce::MouseCursor::PointingHandCursor), p.over);
        // A click here would switch the ripples and write the file, and the checks below need both
        // untouched in every later round.
        if (p.over)
            continue;
        face.mouseDown(mouseAt(face, p.at));
        EXPECT_FALSE(face.isRippleStill());
        EXPECT_FALSE(settingsFile().exists());
    }
}
} // namespace
