/*
 * Drives a whole face with synthetic clicks and checks that the processor, the host parameters,
 * the tray and the plates agree. Plates and slots share an index: 0 takes the first capture, 1 its
 * cabinet, 2 the second capture and 3 the cabinet that goes with it. State set directly on the
 * processor or a parameter reaches the plates through syncPlates or tickForTesting, so a test
 * calls one of them before it reads a plate. A click's own effect on a plate is expected with no
 * such call in between.
 */
#include "galdris_ui/face/FaceStrings.h"
#include "tests/galdris_ui/face/FaceTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
using galdris_ui_test::FaceRig;
using galdris_ui_test::press;
using galdris_ui_test::pressCentre;
using galdris_ui_test::writeCabinet;
using galdris_ui_test::writeCapture;

TEST(FaceWiring, RightClickClearsALoadedSlotAndThePlatesChangeAtOnce)
{
    FaceRig rig;
    ASSERT_TRUE(rig.loadCaptureAndCabinet());
    // The files were loaded through the processor, not by a click, so the plates have to be
    // brought up to date before their fields are read.
    rig.face->syncPlates();
    auto& plate = rig.face->getPlate(0);
    ASSERT_TRUE(plate.loaded);
    ASSERT_EQ(plate.name, "Plexi");

    pressCentre(plate, true);
    EXPECT_FALSE(rig.processor.captureInfo().ampLoaded);
    EXPECT_FALSE(plate.loaded) << "without waiting for a tick";
    EXPECT_TRUE(plate.name.isEmpty());
    EXPECT_TRUE(rig.face->getPlate(1).loaded) << "the cabinet stays";
    // With slot 0 cleared there is no first capture for slot 2 to repeat, so its text is the "no
    // capture" one and not sameAsYou.
    EXPECT_EQ(rig.face->getPlate(2).emptyText, galdris_ui::strings::noCaptureShort);
    EXPECT_FALSE(rig.face->getKnob(0).isEnabled());

    pressCentre(plate, true); // an empty plate ignores right clicks
    EXPECT_FALSE(rig.face->getTray().isVisible());
}

TEST(FaceWiring, APowerClickTogglesTheSlotsSwitchInOneGesture)
{
    FaceRig rig;
    ASSERT_TRUE(rig.loadCaptureAndCabinet());
    rig.face->syncPlates();
    auto& cabon = rig.parameter("cabon");
    // Exactly on the threshold: the click has to read 0.5 as off and write 1.0. A toggle that
    // tested for "at least 0.5" would write 0.0 here. The write is not wrapped in a gesture, so
    // the counts below still start from zero.
    cabon.setValueNotifyingHost(0.5f);
    auto& plate = rig.face->getPlate(1);
    ASSERT_TRUE(plate.powerShown());
    const auto at = plate.powerZoneBounds().getCentre();

    press(plate, at);
    EXPECT_EQ(cabon.getValue(), 1.0f) << "0.5 is not above 0.5";
    // Begins and ends are counted separately, since a gesture left open would show up only as a
    // missing end.
    EXPECT_EQ(rig.gestures.begins.load(), 1);
    EXPECT_EQ(rig.gestures.ends.load(), 1);
    EXPECT_TRUE(plate.on);

    press(plate, plate.powerZoneBounds().getCentre());
    EXPECT_EQ(cabon.getValue(), 0.0f);
    EXPECT_FALSE(plate.on) << "the plate shows it at once";
    EXPECT_EQ(rig.gestures.begins.load(), 2);
    EXPECT_FALSE(rig.face->getTray().isVisible()) << "the power zone does not open the tray";
}

TEST(FaceWiring, TheSecondSwitchStepsThroughTheThreeModesOneGestureAPress)
{
    FaceRig rig;
    auto& second = rig.face->getSecondSwitch();
    // The parameter starts at 0, so the presses give 1, 2, then back to 0. The fourth press shows
    // that the cycle goes on after the wrap.
    const float expected[] = { 1.0f, 2.0f, 0.0f, 1.0f };
    for (int i = 0; i < 4; ++i)
    {
        pressCentre(second);
        EXPECT_EQ(rig.plain("second"), expected[i]) << "press " << i + 1;
        EXPECT_EQ(rig.gestures.begins.load(), i + 1);
        EXPECT_EQ(rig.gestures.ends.load(), i + 1);
        // The toggle state is read after a tick. Modes 1 and 2 both count as on, and only 0 as
        // off.
        rig.face->tickForTesting();
        EXPECT_EQ(second.getToggleState(), expected[i] != 0.0f);
    }
}

TEST(FaceWiring, APlateClickOpensTheTrayForItsSlotInFront)
{
    FaceRig rig;
    rig.setPlain("second", 2.0f);
    // The capture goes straight into the processor, hence the tick that follows before any plate
    // is pressed.
    ASSERT_TRUE(rig.processor.loadSlotFile(2, writeCapture("b.nam", "Second", "amp")));
    rig.face->tickForTesting();
    auto& tray = rig.face->getTray();
    for (int slot : { 1, 0, 3, 2 })
    {
        SCOPED_TRACE(slot);
        // Closed before each press, so that a visible tray can only come from this click and not
        // from the slot before.
        tray.close();
        pressCentre(rig.face->getPlate(slot));
        EXPECT_TRUE(tray.isVisible());
        EXPECT_EQ(tray.currentSlot(), slot);
        // JUCE paints children in order, so the last index is the front: nothing on the face can
        // cover the tray.
        EXPECT_EQ(rig.face->getIndexOfChildComponent(&tray), rig.face->getNumChildComponents() - 1);
    }
}

TEST(FaceWiring, AnArrowPlaysTheNextLibraryEntry)
{
    FaceRig rig;
    const auto first = rig.processor.library.importFile(writeCapture("a.nam", "Alpha", "amp").getFullPathName().toStdString(), "");
    const auto second = rig.processor.library.importFile(writeCapture("b.nam", "Beta", "amp").getFullPathName().toStdString(), "");
    ASSERT_TRUE(first.ok && second.ok);
    // The entry is loaded by the name the import returned, which is the library's key and need not
    // equal the file name passed in.
    ASSERT_TRUE(rig.processor.loadFromLibrary(0, first.name));
    rig.face->syncPlates();
    auto& plate = rig.face->getPlate(0);
    ASSERT_TRUE(plate.stepEnabled);
    ASSERT_EQ(plate.name, "Alpha");

    // Five units in from the right edge hits the forward arrow, and five from the left edge the
    // backward one. Both points must miss the rest of the plate, where a click would open the
    // tray; the last check covers that.
    press(plate, { static_cast<float>(plate.getWidth()) - 5.0f, 20.0f });
    EXPECT_EQ(rig.processor.slotNames[0], juce::String(second.name));
    EXPECT_EQ(plate.name, "Beta");
    press(plate, { 5.0f, 20.0f });
    EXPECT_EQ(plate.name, "Alpha");
    EXPECT_FALSE(rig.face->getTray().isVisible());
}

TEST(FaceWiring, EmptyPlatesSayWhatPlaysInTheirPlace)
{
    namespace s = galdris_ui::strings;
    // Plate 1 follows slot 0's gear: "amp_cab" brings its own cabinet, "amp" does not. Plate 2
    // repeats slot 0 once that holds a capture. Plate 3 says sameAsYou while slot 2 is empty, then
    // follows slot 2's own gear: with "amp" and "amp_pedal_cab", plate 1 still reads noCabinet
    // while plate 3 reads inTheCapture. The last two rows load slot 2, yet its emptyText is still
    // set.
    const struct
    {
        const char* what;
        const char* ampGear; // slot 0's capture, or none
        const char* secondGear; // slot 2's capture, or none
        const char* plate1;
        const char* plate2;
        const char* plate3;
    } cases[] = {
        { "nothing loaded", nullptr, nullptr, s::noCabinet, s::noCaptureShort, s::sameAsYou },
        { "an amp capture", "amp", nullptr, s::noCabinet, s::sameAsYou, s::sameAsYou },
        { "a capture with its cabinet", "amp_cab", nullptr, s::inTheCapture, s::sameAsYou, s::sameAsYou },
        { "a second amp", "amp", "amp", s::noCabinet, s::sameAsYou, s::noCabinet },
        { "a second amp with its cabinet", "amp", "amp_pedal_cab", s::noCabinet, s::sameAsYou, s::inTheCapture },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new rig for each case, so no capture from the row before stays in a slot.
        FaceRig rig;
        if (c.ampGear != nullptr)
        {
            ASSERT_TRUE(rig.processor.loadSlotFile(0, writeCapture("a.nam", "A", c.ampGear)));
        }
        if (c.secondGear != nullptr)
        {
            ASSERT_TRUE(rig.processor.loadSlotFile(2, writeCapture("b.nam", "B", c.secondGear)));
        }
        rig.face->tickForTesting();
        EXPECT_EQ(rig.face->getPlate(1).emptyText, c.plate1);
        EXPECT_EQ(rig.face->getPlate(2).emptyText, c.plate2);
        EXPECT_EQ(rig.face->getPlate(3).emptyText, c.plate3);
    }
}

TEST(FaceWiring, APreviewShowsTheCreatorAndPictureItCameWith)
{
    FaceRig rig;
    const auto picture = juce::File(quorvane_test::temporaryHome()).getChildFile("tone.jpg");
    {
        juce::Image image(juce::Image::RGB, 8, 8, true);
        juce::Graphics(image).fillAll(juce::Colours::red);
        // The stream buffers its writes, and the end of this scope flushes and closes it. Read
        // back while it was still open, the file could be short.
        juce::FileOutputStream stream(picture);
        ASSERT_TRUE(juce::JPEGImageFormat().writeImageToStream(image, stream));
    }
    juce::MemoryBlock pictureBytes;
    ASSERT_TRUE(picture.loadFileAsData(pictureBytes));
    juce::MemoryBlock modelBytes;
    ASSERT_TRUE(writeCapture("preview.nam", "Preview", "amp").loadFileAsData(modelBytes));
    galdris::SourceInfo source;
    source.service = "tone3000";
    source.creator = "handle";
    source.creatorName = "Real Name";
    ASSERT_TRUE(rig.processor.previewCapture(0, "preview.nam", modelBytes, source, pictureBytes));
    // Without a display name the plate falls back to the handle. The second preview also passes an
    // empty picture block, so slot 2 must end up with a creator but no picture.
    source.creatorName.clear();
    ASSERT_TRUE(rig.processor.previewCapture(2, "second.nam", modelBytes, source, {}));
    rig.face->syncPlates();
    EXPECT_EQ(rig.face->getPlate(0).creator, "Real Name") << "the creator's name comes first";
    EXPECT_TRUE(rig.face->getPlate(0).picture.isValid());
    EXPECT_EQ(rig.face->getPlate(2).creator, "handle");
    EXPECT_FALSE(rig.face->getPlate(2).picture.isValid());
    EXPECT_TRUE(rig.face->getPlate(1).creator.isEmpty());
}

TEST(FaceWiring, ALibraryFileFromTone3000ShowsItsCreatorAndPicture)
{
    FaceRig rig;
    const auto imported = rig.processor.library.importFile(writeCapture("t.nam", "Tone", "amp").getFullPathName().toStdString(), "");
    const auto plain = rig.processor.library.importFile(writeCapture("p.nam", "Plain", "amp").getFullPathName().toStdString(), "");
    ASSERT_TRUE(imported.ok && plain.ok);
    galdris::SourceInfo source;
    source.service = "tone3000";
    // The id ties the two records together: the source is stored under the file's name, the
    // picture under 77, and the plate gets from one to the other through this field.
    source.toneId = 77;
    source.creator = "handle";
    source.creatorName = "Real Name";
    ASSERT_TRUE(rig.processor.library.recordSource(imported.name, source));
    juce::MemoryOutputStream jpeg;
    {
        juce::Image image(juce::Image::RGB, 8, 8, true);
        juce::Graphics(image).fillAll(juce::Colours::blue);
        ASSERT_TRUE(juce::JPEGImageFormat().writeImageToStream(image, jpeg));
    }
    ASSERT_TRUE(rig.processor.library.savePicture(77, jpeg.getData(), jpeg.getDataSize()));

    ASSERT_TRUE(rig.processor.loadFromLibrary(0, imported.name));
    rig.face->tickForTesting();
    EXPECT_EQ(rig.face->getPlate(0).creator, "Real Name");
    EXPECT_TRUE(rig.face->getPlate(0).picture.isValid());

    // Taken out of the folder by hand, the file still plays and its index record still speaks.
    std::error_code removed;
    // The overload with an error code returns false instead of throwing, also when there was no
    // such file, so the assertion proves that a file was really deleted.
    ASSERT_TRUE(std::filesystem::remove(rig.processor.library.fileFor(imported.name), removed));
    rig.face->syncPlates();
    EXPECT_EQ(rig.face->getPlate(0).creator, "Real Name");

    // Another service's record, or none, shows neither.
    source.service = "elsewhere";
    // Only the service differs from the first record: id 77 and both names are still set. An empty
    // creator and picture therefore come from the service check, not from missing data.
    ASSERT_TRUE(rig.processor.library.recordSource(plain.name, source));
    ASSERT_TRUE(rig.processor.loadFromLibrary(0, plain.name));
    rig.face->tickForTesting();
    EXPECT_TRUE(rig.face->getPlate(0).creator.isEmpty());
    EXPECT_FALSE(rig.face->getPlate(0).picture.isValid());
}
} // namespace
