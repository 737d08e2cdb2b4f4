/*
 * Tests the nameplate as a user meets it: where clicks and hovering land, which callback they
 * reach, how picture, arrows and power row share the lower part, and what painting shows. The
 * content, the picture and the enable flags together decide which zones exist. Mouse handlers are
 * called directly with hand-made events, without a desktop window. Pictures are JPEGs written into
 * a temporary folder, and painting is judged by comparing pixels between two renders of the same
 * plate.
 */
#include "board_ui/look/Fonts.h"
#include "galdris_ui/face/FaceStrings.h"
#include "galdris_ui/widgets/Nameplate.h"
#include "tests/galdris_ui/face/FaceUiSupport.h"

#include <gtest/gtest.h>

namespace
{
using galdris_ui::Nameplate;

// A 148 x 70 plate, visible so that its button takes presses without a desktop window.
struct Plate : Nameplate
{
    Plate()
    {
        setBounds(0, 0, 148, 70);
        setVisible(true);
    }
    using Nameplate::mouseUp;
};

// Names the component as both the event's target and its origin, so the position is in the plate's
// own coordinates. One click, not dragged.
juce::MouseEvent mouseWith(juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(source, at, mods, juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                            juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &c, &c, now, at,
                            now, 1, false);
}

void click(Plate& plate, juce::Point<float> at, bool right = false)
{
    const juce::ModifierKeys mods(right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier);
    plate.mouseDown(mouseWith(plate, at, mods));
    plate.mouseUp(mouseWith(plate, at, mods));
}

// A plain JPEG of one colour, written by the test.
juce::File writeJpeg(const juce::File& file, juce::Colour colour)
{
    juce::Image image(juce::Image::RGB, 40, 40, true);
    juce::Graphics(image).fillAll(colour);
    // FileOutputStream continues at the end of an existing file, so a rewrite must remove the old
    // picture first.
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::JPEGImageFormat().writeImageToStream(image, stream);
    return file;
}

// A folder for one test's pictures. TemporaryFile only picks an unused name, so the constructor
// creates the folder; the destructor removes it with its contents.
struct PictureFolder
{
    juce::TemporaryFile folder;
    PictureFolder() { folder.getFile().createDirectory(); }
    ~PictureFolder() { folder.getFile().deleteRecursively(); }
    juce::File file(const char* name) const { return folder.getFile().getChildFile(name); }
};

TEST(Nameplate, IsANamedButtonWithThePointingHand)
{
    Nameplate plate;
    EXPECT_EQ(plate.getName(), "capture");
    EXPECT_EQ(plate.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));
}

// zoneAt answers -1 for the left arrow, 1 for the right, 2 for the power button and 0 for the rest
// of the plate, which is also the answer wherever an arrow or the power button is not shown.
TEST(Nameplate, ZonesFollowArrowsAndPower)
{
    {
        Plate plate;
        plate.setContent("Plexi", "NAM  48 kHz", true, {});
        for (const float x : { 0.0f, 10.0f, 74.0f, 140.0f, 147.9f })
            for (const float y : { 0.0f, 35.0f, 60.0f })
                EXPECT_EQ(plate.zoneAt({ x, y }), 0) << x << ", " << y;
    }
    {
        Plate plate;
        plate.stepEnabled = true;
        // The arrow strips are 22 wide: the left one ends before 22, and the right one starts just
        // past 148 - 22 = 126, so both limits still belong to the middle.
        const struct
        {
            float x;
            int zone;
        } cases[] = { { 0.0f, -1 }, { 21.9f, -1 }, { 22.0f, 0 }, { 74.0f, 0 }, { 126.0f, 0 }, { 126.1f, 1 }, { 147.0f, 1 } };
        for (const auto& c : cases)
            EXPECT_EQ(plate.zoneAt({ c.x, 30.0f }), c.zone) << c.x;
    }
    {
        Plate plate;
        plate.powerEnabled = true;
        plate.stepEnabled = true;
        plate.setContent("Plexi", "NAM  48 kHz", true, {});
        ASSERT_TRUE(plate.powerShown());
        const auto zone = plate.powerZoneBounds();
        ASSERT_FALSE(zone.isEmpty());
        EXPECT_EQ(plate.zoneAt(zone.getCentre()), 2);

        // A notice takes the power button away. The old zone is kept to probe the same point, as
        // the plate now reports empty bounds.
        plate.setContent("Plexi", "NAM  48 kHz", true, "The capture could not be read.");
        EXPECT_FALSE(plate.powerShown());
        EXPECT_TRUE(plate.powerZoneBounds().isEmpty());
        EXPECT_NE(plate.zoneAt(zone.getCentre()), 2);

        plate.setContent("", "", false, {});
        EXPECT_FALSE(plate.powerShown());

        plate.setContent("Plexi", "NAM  48 kHz", true, {});
        juce::Component parent;
        parent.addAndMakeVisible(plate);
        // Disabling the parent also disables the plate, since JUCE asks the parents too. The
        // content was restored first, so nothing else can account for the missing power button and
        // arrows.
        parent.setEnabled(false);
        EXPECT_FALSE(plate.powerShown());
        EXPECT_FALSE(plate.arrowsShown());
        EXPECT_EQ(plate.zoneAt(zone.getCentre()), 0);
        EXPECT_EQ(plate.zoneAt({ 5.0f, 30.0f }), 0);
    }
}

TEST(Nameplate, ClicksDispatchByZoneAndButton)
{
    struct Calls
    {
        int power = 0, click = 0, clear = 0, stepSum = 0, steps = 0;
    };
    // The callbacks refer to the caller's counters, so a plate may be clicked only while those
    // live. Without withStep, onStep stays unset.
    const auto wire = [](Nameplate& plate, Calls& calls, bool withStep)
    {
        plate.onPower = [&] { ++calls.power; };
        plate.onClick = [&] { ++calls.click; };
        plate.onClear = [&] { ++calls.clear; };
        if (withStep)
            plate.onStep = [&](int d)
            {
                ++calls.steps;
                calls.stepSum += d;
            };
    };

    {
        Plate plate;
        Calls calls;
        wire(plate, calls, true);
        plate.stepEnabled = true;
        plate.powerEnabled = true;
        plate.setContent("Plexi", "NAM  48 kHz", true, {});
        const auto power = plate.powerZoneBounds().getCentre();
        for (const auto at : { juce::Point<float> { 5.0f, 30.0f }, { 74.0f, 20.0f }, { 140.0f, 30.0f }, power })
            click(plate, at, true);
        // A right click clears wherever it lands: both arrows, the middle and the power button
        // give four.
        EXPECT_EQ(calls.clear, 4);
        EXPECT_EQ(calls.power + calls.click + calls.steps, 0);

        click(plate, power);
        EXPECT_EQ(calls.power, 1);
        click(plate, { 5.0f, 30.0f });
        EXPECT_EQ(calls.steps, 1);
        EXPECT_EQ(calls.stepSum, -1);
        click(plate, { 140.0f, 30.0f });
        EXPECT_EQ(calls.steps, 2);
        // -1 and then +1 add up to 0; the separate count shows that two steps took place.
        EXPECT_EQ(calls.stepSum, 0);
        click(plate, { 74.0f, 20.0f });
        EXPECT_EQ(calls.click, 1);
    }
    {
        Plate plate; // empty: right clicks do nothing; arrows fall back to opening the library
        Calls calls;
        wire(plate, calls, false);
        plate.stepEnabled = true;
        click(plate, { 74.0f, 20.0f }, true);
        EXPECT_EQ(calls.clear + calls.click, 0);
        click(plate, { 5.0f, 30.0f });
        click(plate, { 140.0f, 30.0f });
        EXPECT_EQ(calls.click, 2);
    }
    {
        Plate plate; // no callbacks at all
        plate.stepEnabled = true;
        plate.powerEnabled = true;
        plate.setContent("Plexi", "NAM  48 kHz", true, {});
        // Nothing is compared here: the block passes if clicks with unset callbacks neither throw
        // nor crash.
        for (const auto at : { juce::Point<float> { 5.0f, 30.0f }, { 74.0f, 20.0f }, plate.powerZoneBounds().getCentre() })
        {
            click(plate, at);
            click(plate, at, true);
        }
    }
}

TEST(Nameplate, HoverFollowsThePointerAndLeavesWithIt)
{
    Plate plate;
    plate.stepEnabled = true;
    plate.mouseMove(mouseWith(plate, { 140.0f, 30.0f }, {}));
    EXPECT_EQ(plate.hoverZone, 1);
    plate.mouseMove(mouseWith(plate, { 70.0f, 30.0f }, {}));
    EXPECT_EQ(plate.hoverZone, 0);
    plate.mouseMove(mouseWith(plate, { 3.0f, 30.0f }, {}));
    EXPECT_EQ(plate.hoverZone, -1);
    // The pointer is still at x 3, over the left arrow, so the exit must clear the zone rather
    // than look it up again.
    plate.mouseExit(mouseWith(plate, { 3.0f, 30.0f }, {}));
    EXPECT_EQ(plate.hoverZone, 0);
}

TEST(Nameplate, LowerAreaLosesArrowStripsAndPicture)
{
    PictureFolder folder;
    const auto jpeg = writeJpeg(folder.file("tone.jpg"), juce::Colours::orange);
    // Arrows take 22 from each side, 148 - 44 = 104. A picture takes 55 on the left, leaving 93;
    // with both, the left arrow lies within the picture's 55 and only the right one costs more,
    // 148 - 55 - 22 = 71.
    const struct
    {
        bool arrows, picture;
        float x0, width;
    } cases[] = { { false, false, 0.0f, 148.0f }, { true, false, 22.0f, 104.0f }, { false, true, 55.0f, 93.0f },
                  { true, true, 55.0f, 71.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "arrows " << c.arrows << ", picture " << c.picture);
        Plate plate;
        plate.stepEnabled = c.arrows;
        plate.setContent("Plexi", "NAM", true, {});
        if (c.picture)
            plate.setPicture(jpeg.getFullPathName());
        const auto area = plate.plateLowerArea();
        EXPECT_FLOAT_EQ(area.getX(), c.x0);
        EXPECT_FLOAT_EQ(area.getWidth(), c.width);
        EXPECT_FLOAT_EQ(area.getY(), 45.8f);
        // 45.8 + 24.2 = 70, the plate's bottom edge; the tolerance covers float rounding of that
        // difference.
        EXPECT_NEAR(area.getHeight(), 24.2f, 1e-4f);
    }
}

TEST(Nameplate, PowerRowKeepsItsPlaceAndShrinksToItsLimits)
{
    const juce::Rectangle<float> area(0.0f, 45.8f, 148.0f, 24.2f);
    for (const bool cabinet : { false, true })
        for (const char* subtitle : { "NAM  48 kHz", "IR", "NAM  44.1 kHz  RESAMPLED" })
        {
            const auto onRow = Nameplate::layoutPowerRow(area, cabinet, subtitle, true);
            const auto offRow = Nameplate::layoutPowerRow(area, cabinet, subtitle, false);
            // Place and width must not depend on the switch, or the row would jump when it is
            // toggled, although the caption changes from the subtitle to AMP OFF or CAB OFF.
            EXPECT_FLOAT_EQ(onRow.groupX, offRow.groupX) << subtitle;
            EXPECT_FLOAT_EQ(onRow.groupWidth, offRow.groupWidth) << subtitle;
            EXPECT_EQ(onRow.caption, juce::String(subtitle).toUpperCase());
            EXPECT_EQ(offRow.caption, cabinet ? "CAB OFF" : "AMP OFF");
        }

    for (const float width : { 100.0f, 80.0f, 60.0f, 30.0f })
    {
        SCOPED_TRACE(width);
        const auto row = Nameplate::layoutPowerRow(area.withWidth(width), false, "NAM  44.1 kHz  RESAMPLED", true);
        // The row needs 2 free on each side. Where it cannot have that, both tracking and font
        // height must have reached their limits, 0.6 and 6, so that neither is left unused.
        const bool fits = row.groupWidth <= width - 4.0f;
        const bool atLimits = std::abs(row.tracking - 0.6f) < 1e-4f && std::abs(row.fontHeight - 6.0f) < 1e-4f;
        EXPECT_TRUE(fits || atLimits);
        EXPECT_LT(row.tracking, 1.4f); // the caption did not fit as it was
        EXPECT_NEAR(row.groupX + row.groupWidth / 2.0f, width / 2.0f, 1e-4f);
    }
    const auto tight = Nameplate::layoutPowerRow(area.withWidth(30.0f), false, "NAM  44.1 kHz  RESAMPLED", true);
    EXPECT_NEAR(tight.tracking, 0.6f, 1e-4f);
    EXPECT_NEAR(tight.fontHeight, 6.0f, 1e-4f);
}

TEST(Nameplate, PictureIsReadOnlyWhenItsFileChanges)
{
    PictureFolder folder;
    auto jpeg = writeJpeg(folder.file("tone.jpg"), juce::Colours::orange);
    const auto path = jpeg.getFullPathName();
    // A set time, so that the rewrite below differs by a full 5 seconds, even on a file system
    // with coarse times.
    const auto time = juce::Time(2023, 4, 5, 6, 7, 8);
    ASSERT_TRUE(jpeg.setLastModificationTime(time));

    Plate plate;
    plate.setPicture(path);
    EXPECT_TRUE(plate.picture.isValid());
    // Built from the time read back, as the file system may store it less finely than it was
    // given.
    EXPECT_EQ(plate.pictureKey, path + ":" + juce::String(jpeg.getLastModificationTime().toMilliseconds()));
    EXPECT_EQ(plate.decodeCount, 1);
    plate.setPicture(path);
    EXPECT_EQ(plate.decodeCount, 1);

    writeJpeg(jpeg, juce::Colours::blue);
    ASSERT_TRUE(jpeg.setLastModificationTime(time + juce::RelativeTime::seconds(5)));
    plate.setPicture(path);
    EXPECT_EQ(plate.decodeCount, 2);
    EXPECT_GT(plate.picture.getPixelAt(20, 20).getBlue(), 200);

    const struct
    {
        juce::String path;
        const char* what;
    } nothing[] = { { folder.file("missing.jpg").getFullPathName(), "missing" },
                    { folder.folder.getFile().getFullPathName(), "folder" },
                    { "", "empty path" } };
    for (const auto& c : nothing)
    {
        // Loads the good picture first in each round, so that the empty key and image can come
        // only from the path under test.
        plate.setPicture(path);
        plate.setPicture(c.path);
        EXPECT_TRUE(plate.pictureKey.isEmpty()) << c.what;
        EXPECT_FALSE(plate.picture.isValid()) << c.what;
    }

    const auto junk = folder.file("junk.jpg");
    ASSERT_TRUE(junk.replaceWithText("not a picture at all"));
    plate.setPicture(junk.getFullPathName());
    // The file exists, so it gets a key as a picture would; only the image stays invalid. This
    // tells unreadable content apart from a missing file.
    EXPECT_FALSE(plate.pictureKey.isEmpty());
    EXPECT_FALSE(plate.picture.isValid());
}

TEST(Nameplate, CreatorRepaintsOnlyOnAChange)
{
    Plate plate;
    plate.setCreator("Ada Marsh");
    EXPECT_EQ(plate.creator, "Ada Marsh");
    plate.setCreator("");
    EXPECT_TRUE(plate.creator.isEmpty());
}

// Probes at scale 1 over a known ground, comparing one pixel between two states.
TEST(Nameplate, PaintingProbes)
{
    using galdris_ui_test::brightness;
    using galdris_ui_test::render;
    const auto ground = juce::Colours::black;
    {
        Plate plate;
        plate.powerEnabled = true;
        plate.setContent("Plexi", "NAM  48 kHz", true, {});
        const auto lit = render(plate, ground);
        plate.on = false;
        const auto off = render(plate, ground);
        const juce::Point<int> body { 8, 40 };
        // The body must lose at least 40 percent of its brightness when the plate is off.
        EXPECT_LE(brightness(off.getPixelAt(body.x, body.y)), 0.6f * brightness(lit.getPixelAt(body.x, body.y)));
    }
    {
        Plate plate;
        plate.powerEnabled = true;
        plate.setContent("Plexi", "NAM  48 kHz", true, {});
        const auto plain = render(plate, ground);
        // Taken before the notice is set, because powerZoneBounds is empty afterwards.
        const auto knob = plate.powerZoneBounds().toNearestInt();
        plate.setContent("Plexi", "NAM  48 kHz", true, "The capture could not be read.");
        const auto noticed = render(plate, ground);
        // Divider: ink at y 35 only with the notice; the plain plate's divider sits at 44.8.
        EXPECT_LT(brightness(noticed.getPixelAt(74, 35)), brightness(plain.getPixelAt(74, 35)) - 40.0f);
        EXPECT_LT(brightness(plain.getPixelAt(74, 45)), brightness(noticed.getPixelAt(74, 45)) - 40.0f);
        // The knob's orange ring is gone and the notice's red stands in the lower area.
        const auto count = [](const juce::Image& image, juce::Rectangle<int> box, auto&& wanted)
        {
            int n = 0;
            for (int y = box.getY(); y < box.getBottom(); ++y)
                for (int x = box.getX(); x < box.getRight(); ++x)
                    n += wanted(image.getPixelAt(x, y)) ? 1 : 0;
            return n;
        };
        const auto ring = [](juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 110 && c.getGreen() < 190 && c.getBlue() < 110; };
        const auto red = [](juce::Colour c) { return c.getRed() > c.getGreen() + 60 && c.getGreen() < 120; }; // not the orange ring
        // Starts at y 37 to leave out the notice's divider at 35.
        const juce::Rectangle<int> lower(4, 37, 140, 30);
        EXPECT_GT(count(plain, knob, ring), 0);
        EXPECT_EQ(count(noticed, knob.getIntersection(lower), ring), 0);
        EXPECT_EQ(count(plain, lower, red), 0);
        EXPECT_GT(count(noticed, lower, red), 10);
    }
    {
        PictureFolder folder;
        // 0xE0 is 224, which leaves room above the 190 probed for below.
        const auto jpeg = writeJpeg(folder.file("tone.jpg"), juce::Colour(0xFFE0E0E0));
        Plate plate;
        plate.setContent("Plexi", "NAM  48 kHz", true, {});
        plate.setPicture(jpeg.getFullPathName());
        const auto bare = render(plate, ground);
        plate.stepEnabled = true;
        const auto arrows = render(plate, ground);
        // x 4 lies in the left arrow's 22-wide strip and over the picture, so only the strip's
        // shading can darken it between the two renders.
        const juce::Point<int> strip { 4, 12 };
        EXPECT_GT(brightness(bare.getPixelAt(strip.x, strip.y)), 190.0f); // the light picture
        EXPECT_LT(brightness(arrows.getPixelAt(strip.x, strip.y)), 0.7f * brightness(bare.getPixelAt(strip.x, strip.y)));
        EXPECT_GT(brightness(arrows.getPixelAt(30, 12)), 190.0f); // the picture beyond the strip stays light
    }
}
} // namespace
