#include "tests/galdris/library/ZipTestFiles.h"
#include "tests/galdris_ui/face/FaceTestSupport.h"
#include "tests/galdris_ui/face/FaceUiSupport.h"
#include "tests/support/Sanitized.h"
#include "tests/support/TempHome.h"
#include "tests/support/ToolProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
constexpr juce::uint32 kBody = 0xFF0B0E0C;
constexpr juce::uint32 kDarkBrass = 0xFF6F5320;

const std::string faceshot = tool_process::toolPath("quorvane-faceshot");

// quorvane-faceshot --demo-library shows the tray over a generated library, read back at probe
// points of the design-size face (the tray's origin is at 20, 160).
TEST(TrayShot, TheDemoLibraryTrayIsWrittenAndReadBack)
{
    const juce::File home(quorvane_test::temporaryHome());
    const auto playingRow = juce::Colour(kBody).overlaidWith(juce::Colour(kDarkBrass).withAlpha(0.55f));
    const struct
    {
        const char* what;
        std::vector<std::string> arguments;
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
        std::vector<std::string> command { "--face", out.getFullPathName().toStdString(), "--size", "380x752", "--demo-library" };
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        const auto shot = tool_process::run(faceshot, command);
        ASSERT_EQ(shot.status, 0) << shot.summary();
        EXPECT_EQ(shot.printed().find("quorvane-faceshot:"), std::string::npos) << shot.summary();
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
    const auto shot = tool_process::run(faceshot, { "--face", out.getFullPathName().toStdString(), "--size", "380x752", "--open", "tray=0",
                                                    "--tray-import", one.getFullPathName().toStdString(), two.getFullPathName().toStdString(),
                                                    zip_files::fileOf(pack).getFullPathName().toStdString() });
    ASSERT_EQ(shot.status, 0) << shot.summary();
    const auto image = juce::ImageFileFormat::loadFrom(out);
    ASSERT_TRUE(image.isValid());

    const auto playingRow = juce::Colour(kBody).overlaidWith(juce::Colour(kDarkBrass).withAlpha(0.55f));
    const auto rowPixel = [&image](int row) { return image.getPixelAt(20 + 6 + 298, 160 + 94 + row * 36 + 32); };
    EXPECT_TRUE(galdris_ui_test::nearColour(rowPixel(4), playingRow.getRed(), playingRow.getGreen(), playingRow.getBlue(), 3))
        << rowPixel(4).toDisplayString(true);
    const auto body = juce::Colour(kBody);
    EXPECT_TRUE(galdris_ui_test::nearColour(rowPixel(2), body.getRed(), body.getGreen(), body.getBlue(), 3))
        << rowPixel(2).toDisplayString(true);

    const auto refused = tool_process::run(faceshot, { "--face", out.getFullPathName().toStdString(), "--tray-import", "--open", "tray=0" });
    EXPECT_NE(refused.printed().find("missing files after --tray-import"), std::string::npos) << refused.summary();
    ASSERT_FALSE(refused.timedOut);
    EXPECT_EQ(refused.status, 2) << refused.summary();
    out.deleteFile();
}

constexpr int kHostMs = quorvane_test::sanitizedOr(15000, 60000);

// The hosted face opens the tray through its own variables and writes its picture: the cabinet
// slot on the RECENT chip, its one recent cabinet playing. The probe points come from the same
// layout at the host's default size (404 x 800), made here over a library of one cabinet, and
// are mapped through the face's scaling of its children.
TEST(TrayShot, TheHostWritesTheFaceWithTheTrayOpenOnItsVariables)
{
    using galdris_ui_test::ScopedVariable;
    const auto body = juce::Colour(kBody);
    struct Probe
    {
        const char* what;
        juce::Point<float> at; // in the face, filled in below from points in the tray
        juce::Colour colour;
    };
    std::vector<Probe> probes;
    {
        const ScopedVariable tray("TOVREL_GALDRIS_TRAY", "cab");
        galdris_ui_test::PedalRig pedal;
        ASSERT_TRUE(pedal.processor.library.importFile(galdris_ui_test::writeCabinet("room.wav").getFullPathName().toStdString(), {}).ok);
        galdris_ui::Face face(pedal.processor, galdris_ui::Skin {});
        face.setSize(404, 800);
        auto& opened = face.getTray();
        ASSERT_EQ(opened.getChipLayout().size(), 3u);
        const auto toggle = opened.getSourceToggle();
        const auto allChip = opened.getChipLayout().front().bounds;
        const auto list = opened.getList().getBounds().toFloat();
        const auto inFace = [&face, &opened](juce::Point<float> p) { return face.getLocalPoint(&opened, p); };
        probes = {
            { "the library's half of the toggle is chosen", inFace({ toggle.getX() + 6.0f, toggle.getY() + 5.0f }),
              juce::Colour(0xFF121011).overlaidWith(juce::Colour(kDarkBrass).withAlpha(static_cast<juce::uint8>(230))) },
            { "ALL is not the chip", inFace({ allChip.getX() + 4.0f, allChip.getCentreY() }), body.overlaidWith(juce::Colour(0x10FFFFFF)) },
            { "the recent cabinet plays in the first row", inFace({ list.getX() + 298.0f, list.getY() + 32.0f }),
              body.overlaidWith(juce::Colour(kDarkBrass).withAlpha(0.55f)) },
        };
    }

    const juce::File home(quorvane_test::temporaryHome());
    const auto folder = home.getChildFile("tray-host");
    ASSERT_TRUE(folder.createDirectory());
    const ScopedVariable dir("TOVREL_SNAPSHOT_DIR", folder.getFullPathName().toRawUTF8());
    const ScopedVariable ticks("TOVREL_SNAPSHOT_TICKS", "30");
    const ScopedVariable tray("TOVREL_GALDRIS_TRAY", "cab");
    const ScopedVariable chip("TOVREL_GALDRIS_TRAY_CHIP", "recent");
    const auto host = tool_process::run(faceshot, { "--host", "--demo-library" }, kHostMs);
    ASSERT_FALSE(host.timedOut) << "the host quits by itself";
    EXPECT_EQ(host.status, 0) << host.summary();
    EXPECT_EQ(host.printed().find("quorvane-faceshot:"), std::string::npos) << host.summary();

    const auto image = juce::ImageFileFormat::loadFrom(folder.getChildFile("galdris.png"));
    ASSERT_TRUE(image.isValid());
    ASSERT_EQ(image.getWidth(), 808);
    ASSERT_EQ(image.getHeight(), 1600);
    for (const auto& probe : probes)
    {
        // The snapshot is taken at twice the face's size.
        const auto seen = image.getPixelAt(juce::roundToInt(2.0f * probe.at.x), juce::roundToInt(2.0f * probe.at.y));
        EXPECT_TRUE(galdris_ui_test::nearColour(seen, probe.colour.getRed(), probe.colour.getGreen(), probe.colour.getBlue(), 4))
            << probe.what << ": " << seen.toDisplayString(true) << " for " << probe.colour.toDisplayString(true);
    }
    folder.deleteRecursively();
}
} // namespace
