/*
 * Starts the quorvane-faceshot program as a child process and judges it from outside: by its exit
 * status, the size of the picture it leaves and the colour of a few pixels. It is run in three
 * modes: a whole face with options applied, a sheet drawn at twice its size, and a host that saves
 * a snapshot and quits. Before a run that should succeed, the old picture is removed or a new
 * folder made, so a picture found afterwards comes from that run. Refused arguments must end with
 * status 2, a snapshot that cannot be written with 1.
 */
#include "tests/galdris_ui/face/FaceUiSupport.h"
#include "tests/support/Sanitized.h"
#include "tests/support/ToolProcess.h"

#include <juce_graphics/juce_graphics.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace
{
struct Probe
{
    int x, y; // in sheet units, before the doubling
    juce::uint32 argb;
    int tolerance; // per channel, for gradients and blending
    const char* what;
};

const std::string faceshot = tool_process::toolPath("quorvane-faceshot");

// Compares each channel by itself, limits included, and ignores alpha: with tolerance 4 a wanted
// red of 0x18 (24) accepts 20 to 28.
bool near(juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance
        && std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

// The whole face: its default size, --size, a loaded capture and cabinet, a parameter in plain
// units, a mono output and the tray, read back at probe points.
TEST(FaceShot, TheFaceIsWrittenAtItsSizeWithTheOptionsApplied)
{
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    const auto capture = home.getChildFile("shot.nam");
    // Written before the runs, since the second case hands its path to the program, which opens
    // the file from its own process.
    capture.replaceWithText(R"({"version":"0.5.4","architecture":"Linear","config":{"receptive_field":1,"bias":false},)"
                            R"("weights":[0.5],"sample_rate":48000,"metadata":{"name":"Plexi","loudness":-18.0,"gear_type":"amp"}})");
    const struct
    {
        const char* what;
        std::vector<std::string> options;
        int width, height;
        std::vector<Probe> probes;
    } cases[] = {
        { "an empty face at the default size", {}, 404, 800,
          { { 200, 190, 0xFF000000, 0, "the badge centre is not orange" } } },
        { "bypassed with a capture, mono, in a smaller size",
          { "--size", "380x752", "--slot", "0=" + capture.getFullPathName().toStdString(), "--set", "engaged=0", "--mono" }, 380, 752,
          { { 135, 626, 0xFF000000, 0, "the engage lamp is dark" } } },
        { "the tray open", { "--size", "380x752", "--open", "tray=1" }, 380, 752,
          { { 190, 400, 0xFF0B0E0C, 2, "the tray's body" } } },
        { "the second card open for two players", { "--size", "380x752", "--open", "second", "--set", "second=2" }, 380, 752,
          { { 330, 610, 0xFF181412, 4, "the card's fill" } } },
        { "the save card open", { "--size", "380x752", "--open", "panel=save" }, 380, 752,
          { { 100, 122, 0xFFEEE8D6, 6, "the name field" }, { 190, 190, 0xFF140F08, 4, "the card under the buttons" } } },
        { "the delete card open on a saved preset",
          { "--size", "380x752", "--preset", "Crunch", "--open", "panel=delete" }, 380, 752,
          { { 60, 122, 0xFF140F08, 4, "the card where a name field would be" } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto out = home.getChildFile("face.png");
        // Without this a picture from the case before would pass if the program wrote nothing.
        out.deleteFile();
        std::vector<std::string> command { "--face", out.getFullPathName().toStdString() };
        command.insert(command.end(), c.options.begin(), c.options.end());
        const auto shot = tool_process::run(faceshot, command, 120000);
        ASSERT_EQ(shot.status, 0) << shot.summary();
        const auto image = juce::ImageFileFormat::loadFrom(out);
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), c.width);
        EXPECT_EQ(image.getHeight(), c.height);
        for (const auto& probe : c.probes)
        {
            const auto pixel = image.getPixelAt(probe.x, probe.y);
            // Tolerance 0 switches to another kind of check: only red is looked at, against a
            // limit of 90, and the probe's argb plays no part.
            if (probe.tolerance == 0)
                EXPECT_LT(pixel.getRed(), 90) << probe.what << ": " << pixel.toDisplayString(false);
            else
                EXPECT_TRUE(near(pixel, juce::Colour(probe.argb), probe.tolerance)) << probe.what << ": " << pixel.toDisplayString(false);
        }
    }
}

TEST(FaceShot, SheetsAreWrittenAtScaleTwo)
{
    // Across, 14 + 4 x 148 + 3 x 14 + 14 = 662; down, 14 and four rows of 14 + 70 + 14 = 98 make
    // 406. So the first plate covers x 14 to 162 and y 28 to 98, the second starts at x 176, and
    // the probe at x 169 falls in the middle of the gap. The "looks" sheet has no probes and is
    // checked for status and size alone.
    const struct
    {
        const char* sheet;
        int width, height; // the sheet's size, doubled
        std::vector<Probe> probes;
    } cases[] = {
        { "looks", 1040, 720, {} }, // the 520 x 360 sheet
        // Four columns of 148 x 70 plates, 14 apart, each under a 14-high caption: 662 x 406.
        { "plates", 1324, 812,
          {
              { 24, 68, 0xFFEEE8D6, 20, "ivory inside the first plate" },
              { 169, 63, 0xFF17281F, 2, "ground between the first two plates" },
              { 186, 264, 0xFF77746B, 20, "the switched-off plate under its veil" },
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sheet);
        const auto out = juce::File::getSpecialLocation(juce::File::userHomeDirectory)
                             .getChildFile(juce::String(c.sheet) + ".png");
        out.deleteFile(); // a stale sheet must not pass for a fresh one
        const auto shot = tool_process::run(faceshot, { "--sheet", c.sheet, out.getFullPathName().toStdString() }, 120000);
        ASSERT_EQ(shot.status, 0) << shot.summary();
        const auto image = juce::ImageFileFormat::loadFrom(out);
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), c.width);
        EXPECT_EQ(image.getHeight(), c.height);
        for (const auto& probe : c.probes)
        {
            // The sheet is drawn at scale 2, so the probe at (169, 63) is read at pixel (338,
            // 126).
            const auto pixel = image.getPixelAt(2 * probe.x, 2 * probe.y);
            EXPECT_TRUE(near(pixel, juce::Colour(probe.argb), probe.tolerance))
                << probe.what << ": " << pixel.toDisplayString(false);
        }
    }

    const auto out = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("nothing.png").getFullPathName().toStdString();
    for (const char* bad : { "--size", "0x0", "--slot", "7=a.nam", "--set", "input", "--open", "menu=1", "--colour" })
    {
        const auto refused = tool_process::run(faceshot, { "--face", out, bad, "1" }, 60000);
        ASSERT_FALSE(refused.timedOut) << bad;
        EXPECT_EQ(refused.status, 2) << bad << ": " << refused.summary();
    }
    // Here the option is known but its value is refused: the whole-face test opens "panel=save"
    // and a plain "second", while "panel=open" and "second=1" must fail. Naming std::pair once
    // fixes the type for the braces that follow.
    for (const auto& [flag, value] : { std::pair { "--open", "panel=open" }, { "--open", "second=1" }, { "--preset", " " } })
    {
        const auto refused = tool_process::run(faceshot, { "--face", out, flag, value }, 60000);
        ASSERT_FALSE(refused.timedOut) << flag << " " << value;
        EXPECT_EQ(refused.status, 2) << flag << " " << value << ": " << refused.summary();
    }
    const auto wrong = tool_process::run(faceshot, { "--sheet", "nothing", out }, 60000);
    ASSERT_FALSE(wrong.timedOut);
    EXPECT_EQ(wrong.status, 2) << wrong.summary();
}

constexpr int kHostMs = quorvane_test::sanitizedOr(5000, 30000);

// The host shows the face with its own variables acting: the snapshot folder gives one picture
// at twice the window's size and the program quits by itself, also when it cannot write.
TEST(FaceShot, TheHostWritesTheFacesSnapshotAndQuits)
{
    using galdris_ui_test::ScopedVariable;
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    // Both variables live until the lambda returns, so the child process runs with them and they
    // are gone before the next run. The checks are EXPECT because ASSERT cannot leave a function
    // that returns a value.
    const auto run = [](const juce::File& folder, std::vector<std::string> options, const char* switches)
    {
        const ScopedVariable dir("TOVREL_SNAPSHOT_DIR", folder.getFullPathName().toRawUTF8());
        const ScopedVariable forced("TOVREL_GALDRIS_SWITCHES", switches);
        options.insert(options.begin(), "--host");
        const auto host = tool_process::run(faceshot, options, kHostMs);
        EXPECT_FALSE(host.timedOut) << "the host quits by itself";
        EXPECT_NE(host.status, -1) << host.summary();
        return host.status;
    };

    const struct
    {
        const char* what;
        std::vector<std::string> options;
        const char* switches;
        int width, height;
        bool lampLit;
    } cases[] = {
        { "the default window", {}, nullptr, 808, 1600, true },
        { "bypassed by a forced switch", { "--size", "380x752" }, "engaged=0", 760, 1504, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A folder of its own for each case gives the count of one child below its meaning and
        // rules out an older picture.
        const auto folder = home.getChildFile("host-" + juce::Uuid().toString());
        ASSERT_TRUE(folder.createDirectory());
        EXPECT_EQ(run(folder, c.options, c.switches), 0);
        const auto image = juce::ImageFileFormat::loadFrom(folder.getChildFile("galdris.png"));
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), c.width);
        EXPECT_EQ(image.getHeight(), c.height);
        EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
        // The engage lamp, design point (133, 624), at the picture's scale.
        const float k = static_cast<float>(c.width) / 380.0f;
        // At 808 x 1600, k is 2.1263: x = 133k = 282.8 becomes 283, and y = 624k + (1600 - 752k) /
        // 2 = 1326.8 + 0.5 becomes 1327. The second term centres the face in the height left over;
        // at 760 x 1504 it is zero.
        const auto lamp = image.getPixelAt(juce::roundToInt(133.0f * k), juce::roundToInt(624.0f * k + (c.height - 752.0f * k) / 2.0f));
        // Compares two booleans, so a lit lamp needs a red above 150 and a dark one 150 or less.
        EXPECT_EQ(lamp.getRed() > 150, c.lampLit) << lamp.toDisplayString(false);
        folder.deleteRecursively();
    }

    // No folder can be made below a plain file, whatever rights the user has, so writing the
    // snapshot is sure to fail.
    const auto regular = home.getChildFile("host-plain-file");
    ASSERT_TRUE(regular.replaceWithText("x"));
    EXPECT_EQ(run(regular.getChildFile("inside"), {}, nullptr), 1) << "it quits, and says the picture is missing";
    EXPECT_EQ(regular.loadFileAsString(), "x");
    regular.deleteFile();

    // The program takes "--open second" together with --face but has to refuse it together with
    // --host.
    const auto refused = tool_process::run(faceshot, { "--host", "--open", "second" }, 60000);
    ASSERT_FALSE(refused.timedOut);
    EXPECT_EQ(refused.status, 2) << refused.summary();
}
} // namespace
