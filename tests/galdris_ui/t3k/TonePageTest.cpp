#include "galdris/t3k/SessionMessages.h"
#include "galdris_ui/t3k/TonePageStrings.h"
#include "tests/galdris_ui/t3k/TonePageSupport.h"

namespace
{
using namespace galdris_ui_test;
using galdris_ui::TonePage;
using quorvane_test::pumpUntil;
namespace strings = galdris_ui::tonePageStrings;

bool hasPreview(const galdris::GaldrisProcessor& processor, int slot)
{
    return processor.captureInfo().preview[slot];
}

TEST(TonePageTone, FailuresAndForeignRepliesLeaveThePageEmptyWithTheirSentence)
{
    struct Case
    {
        const char* label;
        int requested;
        int status;
        std::string body;
        juce::String note;
    };
    const Case cases[] = {
        { "failure", 42, 500, "{}", "TONE3000 did not answer (getTone failed: 500)." },
        { "another id", 42, 200, toneJson(43, "nam"), strings::wrongTone },
        { "id 0", 0, 200, R"({"data": [], "page": 1, "total": 0})", strings::wrongTone },
    };
    for (const auto& c : cases)
    {
        TonePageRig rig;
        rig.server.on("/api/v1/tones/" + std::to_string(c.requested), reply(c.status, c.body));
        ASSERT_TRUE(rig.openAndWait(c.requested)) << c.label;
        EXPECT_EQ(rig.note, c.note) << c.label;
        EXPECT_FALSE(rig.page->tone().has_value()) << c.label;
        EXPECT_TRUE(rig.page->toneModels().empty()) << c.label;
        EXPECT_EQ(rig.requestsTo(modelsQuery(c.requested, true)) + rig.requestsTo(modelsQuery(c.requested, false)), 0)
            << c.label << ": no models are asked for a tone that did not come";
    }
}

TEST(TonePageTone, AFailedEmptyModelListSaysSo)
{
    TonePageRig rig;
    rig.server.on("/api/v1/tones/42", reply(200, toneJson(42, "nam")));
    rig.server.on(modelsQuery(42, true), reply(500, "{}"));
    ASSERT_TRUE(rig.openAndWait(42));
    ASSERT_TRUE(rig.page->tone().has_value());
    EXPECT_EQ(rig.note, "The captures in this tone did not load (models failed: 500).");
}

TEST(TonePageTone, NamAsksForArchitectureTwoOnlyAidaXForAll)
{
    struct Case
    {
        const char* format;
        bool a2;
    };
    for (const auto& c : { Case { "NAM", true }, Case { "nam", true }, Case { "aida-x", false } })
    {
        TonePageRig rig;
        rig.serveTone(42, c.format, { 7, 8 });
        ASSERT_TRUE(rig.openAndWait(42)) << c.format;
        EXPECT_EQ(rig.requestsTo(modelsQuery(42, c.a2)), 1) << c.format;
        EXPECT_EQ(rig.requestsTo(modelsQuery(42, ! c.a2)), 0) << c.format;
        ASSERT_EQ(rig.page->toneModels().size(), 2u) << c.format;
        EXPECT_EQ(rig.page->selectedModelId, 7) << "the first model is selected";
        EXPECT_TRUE(rig.note.isEmpty()) << c.format;
    }
}

TEST(TonePageTone, RepliesForATonePageThatWasLeftAreDropped)
{
    {
        TonePageRig rig;
        rig.server.on("/api/v1/tones/42", reply(200, toneJson(42, "nam"), true));
        rig.onTonePage = true;
        rig.page->open(42);
        ASSERT_TRUE(rig.server.waitForRequests(2, 5000));
        rig.onTonePage = false; // BACK
        rig.server.release();
        quorvane_test::sleepUntil([] { return false; }, 300);
        EXPECT_FALSE(rig.page->tone().has_value());
        EXPECT_TRUE(rig.page->isLoading());
    }
    {
        // The models of a tone opened before a second tone do not land on the second.
        TonePageRig rig;
        rig.server.on("/api/v1/tones/42", reply(200, toneJson(42, "nam")));
        rig.server.on(modelsQuery(42, true), reply(200, modelsJson(rig.server, { 7, 8 }), true));
        rig.serveTone(43, "nam", { 9 });
        rig.onTonePage = true;
        rig.page->open(42);
        ASSERT_TRUE(pumpUntil([&] { return rig.requestsTo(modelsQuery(42, true)) == 1; }, 5000));
        ASSERT_TRUE(rig.openAndWait(43));
        rig.server.release();
        quorvane_test::sleepUntil([] { return false; }, 300);
        ASSERT_EQ(rig.page->toneModels().size(), 1u);
        EXPECT_EQ(rig.page->toneModels().front().id, 9);
        EXPECT_EQ(rig.page->tone()->id, 43);
    }
}

TEST(TonePageButtons, CaptionsFollowTheToneTheSlotAndTheLibrary)
{
    struct Case
    {
        const char* label;
        const char* format;
        bool capturesSlot;
        std::vector<int> models;
        std::vector<int> keptModels;
        juce::String primary;
        juce::String addAll;
        bool addAllShown;
        bool addAllEnabled;
    };
    const Case cases[] = {
        { "ir tone, capture slot", "ir", true, { 7, 8 }, {}, strings::notForThisSlot, "ADD ALL 2", false, false },
        { "nam tone, cabinet slot", "nam", false, { 7, 8 }, {}, strings::notForThisSlot, "ADD ALL 2", false, false },
        { "ir tone, cabinet slot", "ir", false, { 7, 8 }, {}, strings::add, "ADD ALL 2", true, true },
        { "one model", "nam", true, { 7 }, {}, strings::addToLibrary, "ADD ALL 1", false, true },
        { "three models, one kept", "aida-x", true, { 7, 8, 9 }, { 8 }, strings::add, "ADD ALL 2", true, true },
        { "all kept", "nam", true, { 7, 8 }, { 7, 8 }, strings::add, strings::allInLibrary, true, false },
    };
    for (const auto& c : cases)
    {
        TonePageRig rig;
        rig.capturesSlot = c.capturesSlot;
        rig.slot = c.capturesSlot ? 0 : 1;
        rig.serveTone(42, c.format, c.models);
        for (const int id : c.keptModels)
            rig.keepInLibrary(42, id, "kept" + std::to_string(id) + ".nam");
        ASSERT_TRUE(rig.openAndWait(42)) << c.label;
        EXPECT_EQ(rig.buttons.primaryCaption, c.primary) << c.label;
        EXPECT_FALSE(rig.buttons.primaryEnabled) << c.label << ": nothing plays";
        EXPECT_EQ(rig.buttons.addAllCaption, c.addAll) << c.label;
        EXPECT_EQ(rig.buttons.addAllShown, c.addAllShown) << c.label;
        EXPECT_EQ(rig.page->canAddAll(), c.addAllShown) << c.label;
        EXPECT_EQ(rig.buttons.addAllEnabled, c.addAllEnabled) << c.label;
    }
}

TEST(TonePageButtons, ModelsOfAToneThatDoesNotFitAreNeverFetched)
{
    TonePageRig rig;
    rig.serveTone(42, "ir", { 7, 8 });
    ASSERT_TRUE(rig.openAndWait(42));
    const auto before = rig.server.requestCount();
    rig.page->previewModel(7);
    rig.page->addSelected();
    rig.page->addAll();
    quorvane_test::sleepUntil([] { return false; }, 200);
    EXPECT_EQ(rig.server.requestCount(), before);
    EXPECT_EQ(rig.page->previewingModelId, 0);
    EXPECT_FALSE(rig.page->busy);
}

TEST(TonePagePreview, AClickPlaysTheModelAsThePreviewAndAddBecomesPossible)
{
    TonePageRig rig;
    rig.serveTone(42, "nam", { 7, 8, 9 });
    ASSERT_TRUE(rig.openAndWait(42));
    rig.page->previewModel(8);
    EXPECT_EQ(rig.page->previewingModelId, 8);
    EXPECT_FALSE(rig.buttons.primaryEnabled) << "nothing is added while a preview loads";
    EXPECT_FALSE(rig.buttons.addAllEnabled);
    rig.page->previewModel(9);
    ASSERT_TRUE(rig.waitForPreview());

    EXPECT_TRUE(hasPreview(rig.processor, 0));
    EXPECT_EQ(rig.page->playingId(), 8);
    EXPECT_TRUE(rig.page->modelPlaying(8, {}));
    EXPECT_FALSE(rig.page->modelPlaying(9, {}));
    EXPECT_EQ(rig.page->selectedModelId, 8);
    EXPECT_EQ(rig.previewsLoaded, std::vector<bool> { true });
    EXPECT_EQ(rig.scrolledTo, std::vector<int> { 1 });
    EXPECT_TRUE(rig.buttons.primaryEnabled);
    EXPECT_EQ(rig.requestsTo("/m/8.nam"), 1);
    EXPECT_EQ(rig.requestsTo("/m/9.nam"), 0) << "a click during a fetch sends nothing";

    rig.page->previewModel(8);
    EXPECT_EQ(rig.page->previewingModelId, 0) << "the playing model is not fetched again";
    quorvane_test::sleepUntil([] { return false; }, 100);
    EXPECT_EQ(rig.requestsTo("/m/8.nam"), 1);
}

TEST(TonePagePreview, AKeptModelPlaysItsLibraryFileWithoutAFetch)
{
    TonePageRig rig;
    rig.serveTone(42, "nam", { 7, 8 });
    rig.keepInLibrary(42, 8, "kept8.nam");
    ASSERT_TRUE(rig.openAndWait(42));
    EXPECT_EQ(rig.page->keptFileName(8), "kept8.nam");
    EXPECT_EQ(rig.page->keptFileName(7), "");
    rig.page->previewModel(8);
    EXPECT_EQ(rig.page->previewingModelId, 0) << "the session answers a kept model at once";
    EXPECT_EQ(rig.playedKept, std::vector<std::string> { "kept8.nam" });
    EXPECT_EQ(rig.requestsTo("/m/8.nam"), 0);
    // As the tray would: the kept file plays, and the row counts as playing.
    ASSERT_TRUE(rig.processor.loadFromLibrary(0, "kept8.nam"));
    EXPECT_TRUE(rig.page->modelPlaying(8, "kept8.nam"));
    EXPECT_FALSE(rig.page->modelPlaying(7, ""));
}

TEST(TonePagePreview, FailuresGoToTheNoteLine)
{
    {
        TonePageRig rig;
        rig.serveTone(42, "nam", { 7 });
        rig.server.on("/m/7.nam", reply(200, "this is no capture"));
        ASSERT_TRUE(rig.openAndWait(42));
        rig.page->previewModel(7);
        ASSERT_TRUE(rig.waitForPreview());
        EXPECT_FALSE(hasPreview(rig.processor, 0));
        EXPECT_FALSE(rig.note.isEmpty());
        EXPECT_EQ(rig.note, rig.processor.notice) << "the pedal's own sentence";
        EXPECT_EQ(rig.previewsLoaded, std::vector<bool> { false });
    }
    {
        TonePageRig rig;
        rig.serveTone(42, "nam", { 7 });
        rig.server.on("/m/7.nam", reply(404, ""));
        ASSERT_TRUE(rig.openAndWait(42));
        rig.page->previewModel(7);
        ASSERT_TRUE(rig.waitForPreview());
        EXPECT_EQ(rig.note, galdris::t3k::session_messages::downloadRefused(404));
        EXPECT_TRUE(rig.previewsLoaded.empty());
    }
}

TEST(TonePageAdd, AddOnThePreviewKeepsItAndItKeepsPlaying)
{
    TonePageRig rig;
    rig.serveTone(42, "nam", { 7, 8 });
    ASSERT_TRUE(rig.openAndWait(42));
    rig.page->previewModel(8);
    ASSERT_TRUE(rig.waitForPreview());
    const auto downloads = rig.server.requestCount();
    rig.page->primaryAction();
    ASSERT_EQ(rig.keptNames.size(), 1u);
    EXPECT_TRUE(rig.note.isEmpty()) << rig.note;
    EXPECT_EQ(rig.server.requestCount(), downloads) << "the preview is kept, not downloaded again";
    const auto source = rig.processor.library.sourceOf(rig.keptNames.front());
    EXPECT_EQ(source.service, "tone3000");
    EXPECT_EQ(source.modelId, 8);
    EXPECT_EQ(source.toneId, 42);
    EXPECT_EQ(rig.page->keptFileName(8), rig.keptNames.front());
    EXPECT_FALSE(hasPreview(rig.processor, 0));
    EXPECT_TRUE(rig.page->modelPlaying(8, rig.page->keptFileName(8))) << "the kept file plays on";
    EXPECT_EQ(rig.buttons.addAllCaption, "ADD ALL 1");
}

TEST(TonePageAdd, AddOfAModelNotPlayingDownloadsItWithTheTokenAndPlaysIt)
{
    TonePageRig rig;
    rig.serveTone(42, "nam", { 7, 8 });
    ASSERT_TRUE(rig.openAndWait(42));
    rig.page->selectedModelId = 8;
    rig.page->addSelected();
    EXPECT_TRUE(rig.page->busy);
    EXPECT_EQ(rig.buttons.primaryCaption, strings::adding);
    EXPECT_FALSE(rig.buttons.primaryEnabled);
    ASSERT_TRUE(pumpUntil([&] { return ! rig.page->busy; }, 10000));
    ASSERT_EQ(rig.added.size(), 1u) << rig.note;
    // Compared, never printed: the token is a secret.
    EXPECT_NE(rig.requestTo("/m/8.nam").find("Authorization: Bearer SECRET-stored-access\r\n"), std::string::npos);
    EXPECT_EQ(rig.processor.captureInfo().ampFileName, juce::String(rig.added.front()));
    EXPECT_EQ(rig.page->keptFileName(8), rig.added.front());
    EXPECT_EQ(rig.buttons.primaryCaption, strings::add);
}

TEST(TonePageAddAll, DownloadsWhatIsNotKeptAndEndsWithTheSelectedModel)
{
    TonePageRig rig;
    rig.serveTone(42, "nam", { 1, 2, 3 });
    rig.keepInLibrary(42, 2, "kept2.nam");
    ASSERT_TRUE(rig.openAndWait(42));
    ASSERT_EQ(rig.page->selectedModelId, 1);
    rig.page->addAll();
    ASSERT_TRUE(pumpUntil([&] { return ! rig.page->busy; }, 15000));
    std::vector<std::string> order;
    for (const auto& raw : rig.server.requests())
        if (raw.rfind("GET /m/", 0) == 0)
            order.push_back(raw.substr(4, raw.find(' ', 4) - 4));
    EXPECT_EQ(order, (std::vector<std::string> { "/m/3.nam", "/m/1.nam" }));
    ASSERT_EQ(rig.added.size(), 1u) << "only the last one is loaded";
    EXPECT_EQ(rig.added.front(), rig.page->keptFileName(1));
    EXPECT_EQ(rig.processor.captureInfo().ampFileName, juce::String(rig.added.front()));
    EXPECT_TRUE(rig.note.isEmpty()) << rig.note;
    EXPECT_EQ(rig.buttons.addAllCaption, strings::allInLibrary);
}

TEST(TonePageAddAll, CountsItsStepsAndSumsUpTheFailures)
{
    TonePageRig rig;
    rig.serveTone(42, "nam", { 1, 2, 3 });
    rig.server.on("/m/2.nam", reply(500, ""));
    ASSERT_TRUE(rig.openAndWait(42));
    rig.captions.clear();
    rig.page->addAll();
    ASSERT_TRUE(pumpUntil([&] { return ! rig.page->busy; }, 15000));
    std::vector<juce::String> counting;
    for (const auto& caption : rig.captions)
        if (caption.startsWith("ADDING") && (counting.empty() || counting.back() != caption))
            counting.push_back(caption);
    EXPECT_EQ(counting, (std::vector<juce::String> { "ADDING 1 OF 3", "ADDING 2 OF 3", "ADDING 3 OF 3" }));
    EXPECT_EQ(rig.note, "1 capture did not download. " + galdris::t3k::session_messages::downloadRefused(500));
    EXPECT_EQ(rig.buttons.addAllCaption, "ADD ALL 1");
}

TEST(TonePageAddAll, LeavingThePageStopsTheRunAfterTheDownloadUnderWay)
{
    TonePageRig rig;
    rig.serveTone(42, "nam", { 1, 2, 3 });
    rig.server.on("/m/2.nam", reply(200, captureBytes("Model 2"), true));
    ASSERT_TRUE(rig.openAndWait(42));
    rig.page->addAll(); // 2, 3, then 1
    ASSERT_TRUE(pumpUntil([&] { return rig.requestsTo("/m/2.nam") == 1; }, 10000));
    rig.onTonePage = false;
    rig.server.release();
    ASSERT_TRUE(pumpUntil([&] { return ! rig.page->busy; }, 10000));
    quorvane_test::sleepUntil([] { return false; }, 300);
    EXPECT_EQ(rig.requestsTo("/m/3.nam"), 0);
    EXPECT_EQ(rig.requestsTo("/m/1.nam"), 0);
    EXPECT_TRUE(rig.added.empty());
    EXPECT_EQ(rig.page->addTotal, 0);
    EXPECT_FALSE(rig.page->keptFileName(2).empty()) << "the download under way still came in";
    rig.onTonePage = true;
    EXPECT_EQ(rig.page->buttons().addAllCaption, "ADD ALL 2");
}

TEST(TonePageAddAll, TheFixtureRefusesDownloads)
{
    const auto fixture = writeFixture();
    ASSERT_NE(fixture, juce::File());
    TonePageRig rig(fixture);
    ASSERT_TRUE(rig.session->isFixture());
    ASSERT_TRUE(rig.openAndWait(101));
    ASSERT_EQ(rig.page->toneModels().size(), 2u);
    rig.page->addAll();
    ASSERT_TRUE(pumpUntil([&] { return ! rig.page->busy; }, 10000));
    EXPECT_EQ(rig.note, juce::String("2 captures did not download. ") + galdris::t3k::session_messages::fixtureDownloadsOff);

    // Its previews come from "models/<id>.nam": 5001 has one, 5003 none.
    rig.page->previewModel(5001);
    ASSERT_TRUE(rig.waitForPreview());
    EXPECT_TRUE(hasPreview(rig.processor, 0));
    rig.page->previewModel(5003);
    ASSERT_TRUE(rig.waitForPreview());
    EXPECT_EQ(rig.note, galdris::t3k::session_messages::fixtureDownloadsOff);
    EXPECT_EQ(rig.page->playingId(), 5001);
}

TEST(TonePageLabels, LicenceLabelsAndTheDetailLine)
{
    struct Case
    {
        const char* code;
        const char* label;
    };
    for (const auto& c : { Case { "t3k", "TONE3000 LICENSE" }, Case { "cc-by", "CC BY" }, Case { "cc-by-sa", "CC BY-SA" },
                           Case { "cc-by-nc", "CC BY-NC" }, Case { "cc-by-nc-sa", "CC BY-NC-SA" },
                           Case { "cc-by-nd", "CC BY-ND" }, Case { "cc-by-nc-nd", "CC BY-NC-ND" }, Case { "cco", "CC0" },
                           Case { "cc0", "CC0" }, Case { "x-custom", "X-CUSTOM" }, Case { "", "" } })
        EXPECT_EQ(TonePage::licenceLabel(c.code), c.label) << c.code;

    TonePageRig rig;
    rig.serveTone(42, "nam", { 1, 2, 3 });
    rig.serveTone(44, "nam", { 1 }, "");
    ASSERT_TRUE(rig.openAndWait(42));
    EXPECT_EQ(rig.page->licenceLabel(), "CC BY");
    EXPECT_EQ(rig.page->detailLine(), "AMP  .  NAM  .  3 CAPTURES  .  CC BY");
    ASSERT_TRUE(rig.openAndWait(44));
    EXPECT_EQ(rig.page->licenceLabel(), "");
    EXPECT_EQ(rig.page->detailLine(), "AMP  .  NAM  .  1 CAPTURE");
}
} // namespace
