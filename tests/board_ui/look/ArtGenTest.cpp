/*
 * Runs the picture generator twice as a separate process, into two folders, and compares the runs
 * with each other and the first run with the compiled-in data. The two runs must agree byte for
 * byte. Against the compiled-in data the PNG pictures are compared by pixel and the photograph by
 * byte.
 */
#include "board_ui/look/Resources.h"
#include "galdris_ui/face/FacePhoto.h"
#include "tests/support/TempHome.h"
#include "tests/support/ToolProcess.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

namespace
{
// The folder is removed and not created again, so the generator has to make it, and no file of an
// earlier run can pass for a new one.
juce::File freshFolder(const juce::String& name)
{
    auto folder = juce::File(juce::String(quorvane_test::temporaryHome())).getChildFile(name);
    folder.deleteRecursively();
    return folder;
}

::testing::AssertionResult runGenerator(const juce::File& folder)
{
    const auto run = tool_process::run(tool_process::toolPath("quorvane-artgen"), { folder.getFullPathName().toStdString() }, 60000);
    // A nonzero status becomes a failure that carries the run's summary, so the test's output
    // tells how the generator ended.
    if (run.status != 0)
        return ::testing::AssertionFailure() << run.summary();
    return ::testing::AssertionSuccess();
}

bool samePixels(const juce::Image& a, const juce::Image& b)
{
    // Sizes are compared first because the loops below take their limits from a alone and read b
    // at the same places.
    if (a.getBounds() != b.getBounds() || a.hasAlphaChannel() != b.hasAlphaChannel())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y).getARGB() != b.getPixelAt(x, y).getARGB())
                return false;
    return true;
}

// The pictures are committed, so the generator must be repeatable and the committed (and
// compiled-in) files must be exactly what it draws today.
TEST(ArtGen, RunsRepeatAndMatchTheCompiledInPictures)
{
    const auto first = freshFolder("artgen-first");
    const auto second = freshFolder("artgen-second");
    ASSERT_TRUE(runGenerator(first));
    ASSERT_TRUE(runGenerator(second));

    // Counted along the way for the check on the number of files at the end.
    int pictures = 0;
    for (int i = 0; i < board::kResourceCount; ++i)
    {
        const juce::String name(board::resourceFileName(i));
        if (! name.endsWith(".png"))
            continue; // the notices text is assembled by tools/make-acknowledgements.py
        ++pictures;
        SCOPED_TRACE(name);
        const auto a = first.getChildFile(name), b = second.getChildFile(name);
        ASSERT_TRUE(a.existsAsFile());
        juce::MemoryBlock bytesA, bytesB;
        ASSERT_TRUE(a.loadFileAsData(bytesA) && b.loadFileAsData(bytesB));
        EXPECT_TRUE(bytesA == bytesB) << "two runs differ";

        int size = 0;
        const char* compiled = board::resourceByFileName(name, size);
        ASSERT_NE(compiled, nullptr);
        // Decoded pixels are compared here, so the compiled-in file may be compressed differently
        // as long as it shows the same picture.
        EXPECT_TRUE(samePixels(juce::ImageFileFormat::loadFrom(bytesA.getData(), bytesA.getSize()),
                               juce::ImageFileFormat::loadFrom(compiled, static_cast<size_t>(size))))
            << "resources/ is stale: run quorvane-artgen resources";
    }
    // The face's photograph is compiled on its own, byte for byte as drawn.
    {
        const auto a = first.getChildFile("galdris-face.jpg"), b = second.getChildFile("galdris-face.jpg");
        juce::MemoryBlock bytesA, bytesB;
        ASSERT_TRUE(a.loadFileAsData(bytesA) && b.loadFileAsData(bytesB));
        EXPECT_TRUE(bytesA == bytesB) << "two runs differ";
        int size = 0;
        const char* compiled = galdris_ui::facePhotoData(size);
        EXPECT_TRUE(bytesA == juce::MemoryBlock(compiled, static_cast<size_t>(size))) << "resources/ is stale: run quorvane-artgen resources";
        const auto photo = juce::ImageFileFormat::loadFrom(bytesA.getData(), bytesA.getSize());
        // The bytes were just compared with the compiled-in ones, so this size holds for the
        // compiled-in photograph as well.
        EXPECT_EQ(photo.getWidth(), 1080);
        EXPECT_EQ(photo.getHeight(), 2058);
    }
    // The one extra file is the photograph, which is not counted in the loop. A file that the
    // generator writes but the table does not list fails here.
    EXPECT_EQ(first.getNumberOfChildFiles(juce::File::findFiles), pictures + 1);
}
} // namespace
