/*
 * Opens a tone page in the tray's TONE3000 panel and checks its layout, its previews, its adds and
 * its way back, with a loopback server answering the requests. Each test first registers the
 * routes of its tone, then opens the tray on a slot and waits until the page has loaded. Answers
 * arrive while the message loop runs, so a step that needs the network is followed by pumpUntil on
 * the page's state. Results are read from three sides: the panel's buttons and lines, the page
 * state, and the processor's capture info for the slot.
 */
#include "board_ui/look/Glyphs.h"
#include "galdris_ui/t3k/ModelRow.h"
#include "galdris_ui/tray/TrayStrings.h"
#include "tests/galdris_ui/t3k/T3KPanelTestSupport.h"
#include "tests/galdris_ui/t3k/TonePageSupport.h"

namespace
{
using namespace galdris_ui_test;
using galdris_ui::HitAreas;
using galdris_ui::ModelRow;
using quorvane_test::pumpUntil;

// The tray's TONE3000 side, signed in with a stored token, over the loopback service.
class T3KPanelTone : public T3KPanelTest
{
protected:
    // The base class points the session at the loopback server first. The token is then stored in
    // the T3K folder beside the rig's library folder, so these tests need no browser sign-in.
    void SetUp() override
    {
        T3KPanelTest::SetUp();
        server.on(kUserPath, reply(200, R"({"username": "player"})"));
        server.on("/pic.png", reply(200, session_test::fileBytes(session_test::filled(400, 200, juce::Colours::red))));
        const auto sessionFolder = juce::File(juce::String(rig->processor.library.folder().string()))
                                       .getParentDirectory()
                                       .getChildFile("T3K");
        session_test::storePlainTokens(sessionFolder, session_test::anHourFromNow());
    }

    // Registers everything a page asks for: the tone, its model list and one file per model. The
    // flag of the models query is true for "nam" in any letter case and false for other formats.
    // Call it before opening the tone. The default images value is an empty JSON list, a tone
    // without a picture.
    void serve(int id, const std::string& format, const std::vector<int>& models, const std::string& images = "[]")
    {
        server.on("/api/v1/tones/" + std::to_string(id), reply(200, toneJson(id, format, "cc-by", images)));
        server.on(modelsQuery(id, juce::String(format).equalsIgnoreCase("nam")), reply(200, modelsJson(server, models)));
        for (const int model : models)
            server.on("/m/" + std::to_string(model) + ".nam", reply(200, captureBytes("Model " + std::to_string(model))));
    }

    std::string pictures() const { return "[\"" + server.url("/pic.png") + "\"]"; }

    // The tray opened on a slot, showing TONE3000, with a tone page open.
    T3KPanel& openOnTray(int slot, int toneId, T3KPanel::View back = T3KPanel::mine)
    {
        // The tray is shown, opened on the slot and switched to TONE3000 before its panel is
        // fetched. The size is set before the tone opens, because the pixel values in the tests
        // hold for 340 by 420 only.
        rig->tray->setVisible(true);
        rig->tray->openForSlot(slot);
        rig->tray->setSource(true);
        auto& p = *rig->tray->getPanel();
        p.setBounds(0, 0, 340, 420);
        p.openTone(toneId, back);
        EXPECT_TRUE(pumpUntil([&] { return ! p.tonePageState().isLoading(); }, 10000));
        return p;
    }

    // A JUCE list box has components only for rows in or near the view and reuses them, so the
    // result can be null and should be fetched again after the list has changed.
    ModelRow* rowComponent(T3KPanel& p, int row)
    {
        return dynamic_cast<ModelRow*>(p.listBox().getComponentForRowNumber(row));
    }

    // Finds a click area by its button text among the panel's direct children. Hidden ones are
    // passed over, so null also means that the area is not on offer now.
    HitAreas::Hit* hit(T3KPanel& p, const juce::String& label)
    {
        for (auto* child : p.getChildren())
            if (auto* h = dynamic_cast<HitAreas::Hit*>(child); h != nullptr && h->isVisible() && h->getButtonText() == label)
                return h;
        return nullptr;
    }
};

TEST_F(T3KPanelTone, ThePageLaysOutItsZonesListAndThreeColumnFooter)
{
    serve(42, "nam", { 7, 8, 9 }, pictures());
    auto& p = openOnTray(0, 42, T3KPanel::browse);
    ASSERT_EQ(p.currentView(), T3KPanel::tone);
    ASSERT_TRUE(p.tonePageState().tone().has_value());
    const auto& l = p.layoutRecord();
    // The zones share a margin of 12, so the picture is 340 - 24 = 316 wide. It ends at 22 + 110 =
    // 132, the info starts 8 below at 140 and ends at 226, where the link begins.
    EXPECT_EQ(l.back, juce::Rectangle<float>(12, 0, 138, 22));
    EXPECT_EQ(l.toneLogo, juce::Rectangle<float>(282, 5, 46, 12));
    EXPECT_EQ(l.picture, juce::Rectangle<float>(12, 22, 316, 110));
    EXPECT_EQ(l.info, juce::Rectangle<float>(12, 140, 316, 86));
    EXPECT_EQ(l.viewOn, juce::Rectangle<float>(218, 226, 110, 16));
    EXPECT_EQ(p.listBox().getBounds(), juce::Rectangle<int>(6, 248, 328, 104));
    EXPECT_EQ(p.getNumRows(), 3);

    EXPECT_TRUE(p.addAllButton().isVisible());
    // The footer spans x 10 to 330. Two gaps of 20 leave 280 pixels for three buttons, 93 each,
    // and the last takes the spare pixel: 93 + 20 + 93 + 20 + 94 = 320.
    EXPECT_EQ(p.primaryButton().getBounds(), juce::Rectangle<int>(10, 388, 93, 22));
    EXPECT_EQ(p.addAllButton().getBounds(), juce::Rectangle<int>(123, 388, 93, 22));
    EXPECT_EQ(p.doneButton().getBounds(), juce::Rectangle<int>(236, 388, 94, 22));
    EXPECT_EQ(p.primaryButton().getLabel(), "ADD");
    // ADD waits for a model that plays, while ADD ALL needs no preview.
    EXPECT_FALSE(p.primaryButton().isEnabled());
    EXPECT_EQ(p.addAllButton().getLabel(), "ADD ALL 3");
    EXPECT_TRUE(p.addAllButton().isEnabled());

    EXPECT_NE(hit(p, "BACK"), nullptr);
    EXPECT_NE(hit(p, "VIEW ON TONE3000"), nullptr);

    // The red picture arrives and fills its zone.
    ASSERT_TRUE(pumpUntil([&] { return p.tonePageState().picture().isValid(); }, 10000));
    const auto image = paintPanel(p);
    // The centre of the picture zone: 12 + 316 / 2 = 170 and 22 + 110 / 2 = 77.
    const auto middle = image.getPixelAt(170, 77);
    EXPECT_GT(middle.getRed(), 200);
    EXPECT_LT(middle.getGreen(), 20);
    EXPECT_LT(middle.getBlue(), 20);
}

TEST_F(T3KPanelTone, OneModelOrAToneForAnotherSlotKeepsTwoHalves)
{
    serve(42, "nam", { 7 });
    serve(43, "ir", { 7, 8 });
    auto& p = openOnTray(0, 42);
    EXPECT_FALSE(p.addAllButton().isVisible());
    EXPECT_EQ(p.primaryButton().getLabel(), "ADD TO LIBRARY");
    // With two buttons a single gap of 20 remains: (320 - 20) / 2 = 150.
    EXPECT_EQ(p.primaryButton().getBounds(), juce::Rectangle<int>(10, 388, 150, 22));

    p.openTone(43, T3KPanel::tone);
    ASSERT_TRUE(pumpUntil([&] { return ! p.tonePageState().isLoading(); }, 10000));
    EXPECT_EQ(p.primaryButton().getLabel(), "NOT FOR THIS SLOT");
    EXPECT_FALSE(p.primaryButton().isEnabled());
    EXPECT_FALSE(p.addAllButton().isVisible());
    p.listBox().updateContent();
    auto* row = rowComponent(p, 0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->statusTag(), "");
    // Counted after the page has loaded, so that only a request caused by the click would change
    // it.
    const auto before = server.requestCount();
    clickRow(*row);
    EXPECT_EQ(p.tonePageState().previewingModelId, 0);
    EXPECT_EQ(server.requestCount(), before);
}

TEST_F(T3KPanelTone, AClickedRowPlaysAndAddKeepsItWithTheTraysLine)
{
    serve(42, "nam", { 7, 8 });
    auto& p = openOnTray(0, 42);
    auto* row = rowComponent(p, 1);
    ASSERT_NE(row, nullptr);
    clickRow(*row);
    // The id is 0 before a preview as well as after it, so this wait alone proves nothing; the
    // processor's preview flag checked next does.
    ASSERT_TRUE(pumpUntil([&] { return p.tonePageState().previewingModelId == 0; }, 10000));
    EXPECT_TRUE(rig->processor.captureInfo().preview[0]);
    row = rowComponent(p, 1);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->statusTag(), "PLAYING");
    EXPECT_TRUE(p.primaryButton().isEnabled());

    // The model is already playing, so ADD keeps it within the call and the checks follow without
    // pumping.
    p.primaryButton().onClick();
    EXPECT_EQ(p.keptLine, galdris_ui::trayStrings::keptInLibrary);
    EXPECT_FALSE(rig->processor.captureInfo().preview[0]);
    EXPECT_EQ(rig->processor.captureInfo().ampFileName, juce::String(p.tonePageState().keptFileName(8)));
    row = rowComponent(p, 1);
    EXPECT_EQ(row->statusTag(), "IN LIBRARY");
    // ADD ALL counts the models not yet in the library: 2 - 1 = 1.
    EXPECT_EQ(p.addAllButton().getLabel(), "ADD ALL 1");
}

TEST_F(T3KPanelTone, AddOfAModelNotPlayingLoadsTheDownloadInTheTraysSlot)
{
    serve(42, "nam", { 7, 8 });
    auto& p = openOnTray(0, 42);
    // Selecting without a preview makes the add go through a download, with the button reading
    // "ADDING..." until busy falls.
    p.tonePageState().selectedModelId = 8;
    p.addSelected();
    EXPECT_EQ(p.primaryButton().getLabel(), "ADDING...");
    ASSERT_TRUE(pumpUntil([&] { return ! p.tonePageState().busy; }, 10000));
    EXPECT_EQ(p.keptLine, galdris_ui::trayStrings::loadedIntoYou) << p.note;
    EXPECT_EQ(rig->processor.captureInfo().ampFileName, juce::String(p.tonePageState().keptFileName(8)));
}

TEST_F(T3KPanelTone, ACabinetForTheSecondGuitaristSaysWhereItWent)
{
    const auto wav = model_files::writeWav("served.wav", { model_files::impulse(64) }, 48000.0);
    juce::MemoryBlock bytes;
    ASSERT_TRUE(juce::File(wav.string()).loadFileAsData(bytes));
    ASSERT_TRUE(rig->processor.loadSlotFile(2, writeCapture("second.nam", "Second", "amp")));
    server.on("/api/v1/tones/50", reply(200, toneJson(50, "ir")));
    // Written out by hand because serve registers capture files only, and this tone needs a WAV.
    // Model 32 is listed but gets no file route, so the add has to take the first model.
    server.on(modelsQuery(50, false),
              reply(200, R"({"data": [{"id": 31, "name": "Room", "model_url": ")" + server.url("/m/31.wav")
                             + R"("}, {"id": 32, "name": "Hall", "model_url": ")" + server.url("/m/32.wav") + R"("}]})"));
    server.on("/m/31.wav", reply(200, std::string(static_cast<const char*>(bytes.getData()), bytes.getSize())));
    auto& p = openOnTray(3, 50);
    ASSERT_FALSE(p.capturesSlot);
    ASSERT_EQ(p.tonePageState().toneModels().size(), 2u);
    p.addSelected();
    ASSERT_TRUE(pumpUntil([&] { return ! p.tonePageState().busy; }, 10000));
    EXPECT_EQ(p.keptLine, galdris_ui::trayStrings::loadedIntoSecond) << p.note;
}

TEST_F(T3KPanelTone, BackReturnsWhereThePageWasOpenedFromAndViewOnHandsTheAddressToTheOpener)
{
    serve(42, "nam", { 7 });
    auto& p = openOnTray(0, 42, T3KPanel::browse);
    session_test::StandInBrowser browser;
    const auto& l = p.layoutRecord();
    p.mouseUp(clickEvent(p, l.viewOn.getCentre(), 1));
    ASSERT_EQ(browser.opened.size(), 1u);
    EXPECT_EQ(browser.opened.front(), "https://catalogue.example/tones/42");
    p.mouseUp(clickEvent(p, l.back.getCentre(), 1));
    EXPECT_EQ(p.currentView(), T3KPanel::browse);

    // From the user's own tones BACK reads MY TONE3000; a tone without an address opens nothing.
    server.on("/api/v1/tones/44", reply(200, R"({"id": 44, "title": "No link", "format": "nam", "url": ""})"));
    server.on(modelsQuery(44, true), reply(200, modelsJson(server, { 7 })));
    p.openTone(44, T3KPanel::mine);
    ASSERT_TRUE(pumpUntil([&] { return ! p.tonePageState().isLoading(); }, 10000));
    ASSERT_TRUE(p.tonePageState().tone().has_value());
    auto* viewOn = hit(p, "VIEW ON TONE3000");
    ASSERT_NE(viewOn, nullptr);
    // triggerClick delivers the click through the message loop, unlike the direct mouseUp calls
    // above. The pump that never succeeds gives it the full 100 ms, after which the count must
    // still be 1 from the first tone.
    viewOn->triggerClick();
    pumpUntil([] { return false; }, 100);
    EXPECT_EQ(browser.opened.size(), 1u);
    auto* back = hit(p, "BACK");
    ASSERT_NE(back, nullptr);
    back->triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return p.currentView() == T3KPanel::mine; }, 2000));
}

TEST_F(T3KPanelTone, APreviewScrollsTheListToItsRow)
{
    serve(42, "nam", { 1, 2, 3, 4, 5, 6, 7, 8, 9 });
    auto& p = openOnTray(0, 42);
    ASSERT_EQ(p.listBox().getViewport()->getViewPositionY(), 0);
    p.previewModel(9);
    ASSERT_TRUE(pumpUntil([&] { return p.tonePageState().previewingModelId == 0; }, 10000));
    EXPECT_GT(p.listBox().getViewport()->getViewPositionY(), 0);
    // Model 9 is row 8.
    const auto* row = p.listBox().getComponentForRowNumber(8);
    ASSERT_NE(row, nullptr);
}
} // namespace
