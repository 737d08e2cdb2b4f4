/*
 * Checks what a processor sets up for itself: its random seed, the library, presets and preview
 * paths, latency reporting, the active state, engine sizes and the editor. Paths come from
 * environment variables with fallbacks, so most tests first create a TemporaryGaldrisFolders and
 * construct the processor afterwards. Choices that are fixed at construction, such as the wrapper
 * type, need a new processor for each case.
 */
#include "galdris/GaldrisProcessor.h"
#include "galdris_ui/Face.h"
#include "tests/galdris/GaldrisEngineTestModels.h"
#include "tests/galdris/GaldrisProcessorTestFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using galdris::GaldrisProcessor;
using W = juce::AudioProcessor::WrapperType;

// JUCE's base constructor takes the wrapper type from this setting, so it must be set before
// construction. It is put back to undefined afterwards, or processors built later would inherit
// it.
std::unique_ptr<GaldrisProcessor> makeProcessor(W wrapper)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(wrapper);
    auto p = std::make_unique<GaldrisProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin(W::wrapperType_Undefined);
    return p;
}

TEST(GaldrisProcessor, SeedsFollowTheOrderOfConstruction)
{
    galdris_test::TemporaryGaldrisFolders folders;
    // Must be read before a and b exist. The absolute seeds hold only if no earlier test in this
    // process built a processor; the step of 7919 between neighbours holds in any case, as
    // 20260925 + 7919 = 20268844.
    const bool firstInProcess = GaldrisProcessor::instancesConstructed() == 0;
    GaldrisProcessor a;
    GaldrisProcessor b;
    EXPECT_EQ(b.engine.rig.seed, a.engine.rig.seed + 7919u);
    if (firstInProcess)
    {
        EXPECT_EQ(a.engine.rig.seed, 20260925u);
        EXPECT_EQ(b.engine.rig.seed, 20268844u);
    }
    // Unsigned arithmetic wraps; a seed of 0 becomes 1.
    const std::uint32_t wrapsToZero = 954012781u; // x 7919 + 20260925 = 0 modulo 2^32
    // The product plus the offset is 7554847473664, exactly 1759 times 2^32, so the 32-bit sum is
    // 0 and the replacement by 1 is reached.
    EXPECT_EQ(GaldrisProcessor::seedForInstance(wrapsToZero), 1u);
}

TEST(GaldrisProcessor, BuildsItsPresetsAndPreviewPathsBesideTheLibraryFolder)
{
    galdris_test::TemporaryGaldrisFolders folders;
    // Replaces the path the folders object has just set, which points into a "presets" subfolder;
    // the fallback expected below lies directly in the base folder.
    setenv("TOVREL_GALDRIS_PRESETS", "", 1); // empty: the default beside the library
    GaldrisProcessor a;
    GaldrisProcessor b;

    EXPECT_EQ(galdris::utf8FromPath(a.library.folder()), folders.library.getFullPathName().toStdString());
    EXPECT_EQ(a.presets.file, folders.base.getChildFile("Presets.xml"));
    const auto previewRoot = galdris::pathFromUtf8(folders.base.getFullPathName().toStdString()) / "t3k_preview";
    EXPECT_EQ(a.previews.folder().parent_path(), previewRoot);
    const auto id = a.previews.folder().filename().string();
    // The folder name is an identifier of 32 lower-case hex digits, which keeps two instances in
    // one process apart.
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    EXPECT_NE(a.previews.folder(), b.previews.folder()) << "every instance has its own previews";
    // The folders object creates the base folder but not the library in it, so an existing library
    // here could only come from the constructors.
    EXPECT_FALSE(folders.library.exists()) << "construction creates no folder";
    EXPECT_TRUE(a.presets.entries.empty());
}

TEST(GaldrisProcessor, LoadsThePresetsFileItIsPointedAt)
{
    galdris_test::TemporaryGaldrisFolders folders;
    ASSERT_TRUE(folders.presetsFile.create());
    // Written before construction, because the constructor reads the file. Of the six entries two
    // survive: the first name is trimmed and its tab becomes a space, which makes the second a
    // duplicate. The blank name, the preset without PARAMS and the element with another tag are
    // skipped.
    ASSERT_TRUE(folders.presetsFile.replaceWithText(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<GaldrisUserPresets version=\"1\">\r\n"
        "  <preset name=\" Crunch\tlead \"><PARAMS preset=\"x\"/></preset>\r\n"
        "  <preset name=\"Crunch lead\"><PARAMS/></preset>\r\n"
        "  <preset name=\"   \"><PARAMS/></preset>\r\n"
        "  <preset name=\"Empty\"/>\r\n"
        "  <other name=\"Skipped\"><PARAMS/></other>\r\n"
        "  <preset name=\"Clean\"><PARAMS/></preset>\r\n"
        "</GaldrisUserPresets>"));
    GaldrisProcessor p;
    ASSERT_EQ(p.presets.entries.size(), 2u);
    EXPECT_EQ(p.presets.entries[0].name, "Crunch lead") << "the first of two equal names wins";
    EXPECT_EQ(p.presets.entries[0].state.getProperty("preset").toString(), "x");
    EXPECT_EQ(p.presets.entries[1].name, "Clean");
    EXPECT_EQ(p.presets.indexOf("Clean"), 1);
    // Lookup is case-sensitive and answers -1 for a name it doesn't find.
    EXPECT_EQ(p.presets.indexOf("clean"), -1);

    // A file with a foreign root replaces the list by an empty one; the entries loaded before
    // don't linger.
    ASSERT_TRUE(folders.presetsFile.replaceWithText("<NotPresets/>"));
    p.presets.load();
    EXPECT_TRUE(p.presets.entries.empty());
}

TEST(GaldrisProcessor, WithoutTheLibraryVariableTheLibraryLiesInTheApplicationData)
{
    // No TemporaryGaldrisFolders here, since it would set the very variable whose absence is
    // tested.
    unsetenv("TOVREL_GALDRIS_LIBRARY");
    const auto home = juce::File(quorvane_test::temporaryHome());
    const auto expected = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                              .getChildFile("Tovrel/Galdris/Captures");
    ASSERT_TRUE(expected.isAChildOf(home)) << "the test HOME keeps a real library out of reach";
    EXPECT_EQ(galdris::utf8FromPath(galdris::Library::defaultFolder()), expected.getFullPathName().toStdString());

    // An empty value counts as unset and must not be taken for a path.
    setenv("TOVREL_GALDRIS_LIBRARY", "", 1);
    EXPECT_EQ(galdris::utf8FromPath(galdris::Library::defaultFolder()), expected.getFullPathName().toStdString());
    unsetenv("TOVREL_GALDRIS_LIBRARY");
}

TEST(GaldrisProcessor, ReportsLatencyFromTheOwnersChoiceOrElseTheWrapper)
{
    galdris_test::TemporaryGaldrisFolders folders;
    struct Case
    {
        W wrapper;
        int hostLatency;
        bool reports;
    };
    // -1 leaves the decision to the wrapper, 0 switches reporting off even for a VST3, and a
    // positive number switches it on even for the standalone; 7 works like 1.
    const Case cases[] = {
        { W::wrapperType_VST3, -1, true },        { W::wrapperType_VST, -1, true },
        { W::wrapperType_AudioUnit, -1, true },   { W::wrapperType_AudioUnitv3, -1, true },
        { W::wrapperType_AAX, -1, true },         { W::wrapperType_LV2, -1, true },
        { W::wrapperType_Standalone, -1, false }, { W::wrapperType_Undefined, -1, false },
        { W::wrapperType_Unity, -1, false },      { W::wrapperType_VST3, 0, false },
        { W::wrapperType_Standalone, 1, true },   { W::wrapperType_Undefined, 7, true },
    };
    for (const auto& c : cases)
    {
        auto p = makeProcessor(c.wrapper);
        p->hostLatency = c.hostLatency;
        EXPECT_EQ(p->reportsLatency(), c.reports) << int(c.wrapper) << " " << c.hostLatency;
    }
}

TEST(GaldrisProcessor, IsActiveOnlyWithAnAmpCaptureAndEngagedUnlessTheHostBypasses)
{
    galdris_test::TemporaryGaldrisFolders folders;
    GaldrisProcessor p;
    auto* engaged = p.parameters.getParameter("engaged");
    EXPECT_TRUE(p.isEngaged());
    EXPECT_FALSE(p.isActive()) << "engaged, but no amp capture";

    // Puts a model directly into the first chain's amp slot, so the test needs no capture file.
    // From here on the engaged parameter alone decides.
    galdris_test::publish(p.engine.first.amp, std::make_unique<galdris_test::TestModel>());
    EXPECT_TRUE(p.isActive());
    engaged->setValueNotifyingHost(0.0f);
    EXPECT_FALSE(p.isActive());
    EXPECT_FALSE(p.isEngaged());
}

TEST(GaldrisProcessor, PreparationSizesTheEngine)
{
    galdris_test::TemporaryGaldrisFolders folders;
    GaldrisProcessor p;
    p.prepareToPlay(44100.0, 128);
    EXPECT_EQ(p.engine.getSampleRate(), 44100.0);
    EXPECT_EQ(p.engine.getMaxBlock(), 128);
    // Eight seconds of history at the prepared rate: 8 x 44100 = 352800 samples.
    EXPECT_EQ(p.engine.captureRing().size(), 352800u);
    EXPECT_FALSE(p.engine.monoOutput.load());
    EXPECT_EQ(p.getPreparedSampleRate(), 44100.0);
}

TEST(GaldrisProcessor, EditorIsAFaceWithTheDefaultSkin)
{
    galdris_test::TemporaryGaldrisFolders folders;
    GaldrisProcessor p;
    // The caller owns the editor that createEditor() returns. Declared after the processor, it is
    // destroyed first, as JUCE requires.
    std::unique_ptr<juce::AudioProcessorEditor> editor(p.createEditor());
    auto* face = dynamic_cast<galdris_ui::Face*>(editor.get());
    ASSERT_NE(face, nullptr);
    const galdris_ui::Skin defaults;
    EXPECT_EQ(face->skin().colours, (std::array<juce::uint32, 3> { 0xFF17281F, 0xFF102019, 0xFF071310 }));
    EXPECT_EQ(face->skin().brand, "QUORVANE");
    EXPECT_TRUE(face->skin().photo && face->skin().brass && face->skin().second);
    EXPECT_EQ(face->skin().brand, defaults.brand);
    EXPECT_EQ(face->getWidth(), 380);
    EXPECT_EQ(face->getHeight(), 752);
}
} // namespace
