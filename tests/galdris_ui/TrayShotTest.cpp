#include "tests/galdris/library/ZipTestFiles.h"
#include "tests/galdris_ui/FaceTestSupport.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

namespace
{
constexpr juce::uint32 kBody = 0xFF0B0E0C;
constexpr juce::uint32 kDarkBrass = 0xFF6F5320;

juce::String faceshot() { return juce::File::getSpecialLocation(juce::File::currentExecutableFile).getSiblingFile("quorvane-faceshot").getFullPathName(); }

// quorvane-faceshot --demo-library shows the tray over a generated library, read back at probe
// points of the design-size face (the tray's origin is at 20, 160).
TEST(TrayShot, TheDemoLibraryTrayIsWrittenAndReadBack)
{
    const juce::File home(quorvane_test::temporaryHome());
    const auto playingRow = juce::Colour(kBody).overlaidWith(juce::Colour(kDarkBrass).withAlpha(0.55f));
    const struct
    {
        const char* what;
        juce::StringArray arguments;
        juce::Point<int> probe;
        juce::Colour colour;
    } cases[] = {
        // Two rows of chips, then the packs: Brown Sound, Glass Cleans open, its playing Velloc Chime.
        { "the grouped captures", { "--open", "tray=0" }, { 20 + 6 + 298, 160 + 119 + 2 * 36 + 32 }, playingRow },
        // One row of chips, the playing cabinet first.
        { "the cabinets", { "--open", "tray=1" }, { 20 + 6 + 298, 160 + 94 + 32 }, playingRow },
        // Recent: Velloc Chime, loaded last, heads the flat list.
        { "the recent chip", { "--tray-chip", "recent" }, { 20 + 6 + 298, 160 + 119 + 32 }, playingRow },
        { "a search that matches nothing", { "--open", "tray=0", "--tray-search", "zither" }, { 20 + 6 + 298, 160 + 119 + 32 },
          juce::Colour(kBody) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto out = home.getChildFile("tray.png");
        out.deleteFile();
        juce::StringArray command { faceshot(), "--face", out.getFullPathName(), "--size", "380x752", "--demo-library" };
        command.addArray(c.arguments);
        juce::ChildProcess child;
        ASSERT_TRUE(child.start(command));
        const auto output = child.readAllProcessOutput();
        ASSERT_EQ(child.getExitCode(), 0u) << output;
        EXPECT_FALSE(output.contains("quorvane-faceshot:")) << output;
        const auto image = juce::ImageFileFormat::loadFrom(out);
        ASSERT_TRUE(image.isValid());
        ASSERT_EQ(image.getWidth(), 380);
        const auto pixel = image.getPixelAt(c.probe.x, c.probe.y);
        EXPECT_TRUE(galdris_ui_test::nearColour(pixel, c.colour.getRed(), c.colour.getGreen(), c.colour.getBlue(), 3))
            << pixel.toDisplayString(true) << " for " << c.colour.toDisplayString(true);
        out.deleteFile();
    }
}

std::string bytesOf(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}

// --tray-import hands two captures and a pack to the tray's IMPORT: the pack shows open above
// the single files, and the first single capture plays (the fifth row, not the third).
TEST(TrayShot, TheTrayIsWrittenAfterAnImport)
{
    const galdris_test::TemporaryGaldrisFolders folders; // the tool's library, through the environment
    const juce::File home(quorvane_test::temporaryHome());
    const auto one = galdris_ui_test::writeCapture("Crunch One.nam", "Crunch One", "amp");
    const auto two = galdris_ui_test::writeCapture("Crunch Two.nam", "Crunch Two", "amp");
    const auto capture = bytesOf(one);
    const auto pack = std::filesystem::path(home.getFullPathName().toStdString()) / "Pack Z.zip";
    zip_files::write(pack, { { "Z Lead.nam", capture }, { "Z Rhythm.nam", capture, true },
                             { "Z Room.wav", bytesOf(galdris_ui_test::writeCabinet("room.wav")) } });

    const auto out = home.getChildFile("import.png");
    juce::ChildProcess child;
    ASSERT_TRUE(child.start(juce::StringArray { faceshot(), "--face", out.getFullPathName(), "--size", "380x752", "--open", "tray=0",
                                                "--tray-import", one.getFullPathName(), two.getFullPathName(),
                                                zip_files::fileOf(pack).getFullPathName() }));
    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE(child.waitForProcessToFinish(10000));
    ASSERT_EQ(child.getExitCode(), 0u) << output;
    const auto image = juce::ImageFileFormat::loadFrom(out);
    ASSERT_TRUE(image.isValid());

    const auto playingRow = juce::Colour(kBody).overlaidWith(juce::Colour(kDarkBrass).withAlpha(0.55f));
    const auto rowPixel = [&image](int row) { return image.getPixelAt(20 + 6 + 298, 160 + 94 + row * 36 + 32); };
    EXPECT_TRUE(galdris_ui_test::nearColour(rowPixel(4), playingRow.getRed(), playingRow.getGreen(), playingRow.getBlue(), 3))
        << rowPixel(4).toDisplayString(true);
    const auto body = juce::Colour(kBody);
    EXPECT_TRUE(galdris_ui_test::nearColour(rowPixel(2), body.getRed(), body.getGreen(), body.getBlue(), 3))
        << rowPixel(2).toDisplayString(true);

    juce::ChildProcess refused;
    ASSERT_TRUE(refused.start(juce::StringArray { faceshot(), "--face", out.getFullPathName(), "--tray-import", "--open", "tray=0" }));
    EXPECT_TRUE(refused.readAllProcessOutput().contains("missing files after --tray-import"));
    ASSERT_TRUE(refused.waitForProcessToFinish(10000)); // the pipe may close before the exit is seen
    EXPECT_EQ(refused.getExitCode(), 2u);
    out.deleteFile();
}
} // namespace
