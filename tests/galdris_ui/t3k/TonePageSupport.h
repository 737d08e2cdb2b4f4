#pragma once

// What the tone page's tests share: a prepared pedal whose session talks to the loopback server
// (signed in with a stored token) or to the offline fixture, and a tone page bound to a
// stand-in panel that records what the page asked of it.

#include "galdris/t3k/Session.h"
#include "galdris_ui/t3k/TonePage.h"
#include "tests/galdris/library/LibraryTestFiles.h"
#include "tests/galdris_ui/face/FaceTestSupport.h"
#include "tests/session/OfflineFixture.h"
#include "tests/session/SessionFixture.h"
#include "tests/support/MessageLoop.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace galdris_ui_test
{
using session_test::reply;

// The tone's JSON as the service sends it.
inline std::string toneJson(int id, const std::string& format, const std::string& license = "cc-by",
                            const std::string& images = "[]")
{
    const juce::String text = "{\"id\": " + juce::String(id) + ", \"title\": \" Brown Crunch \", \"gear\": \"amp\", \"format\": \""
                            + juce::String(format) + "\", \"license\": \"" + juce::String(license)
                            + "\", \"url\": \"https://catalogue.example/tones/" + juce::String(id)
                            + "\", \"description\": \"Recorded\\r\\nlive.\", \"user\": {\"username\": \"ampfolk\", "
                              "\"display_name\": \"Amp Folk\"}, \"images\": "
                            + juce::String(images) + "}";
    return text.toStdString();
}

// A page of models with ids, named "Model <id>", served from the server's "/m/<id>.nam".
inline std::string modelsJson(const quorvane_test::LoopbackHttpServer& server, const std::vector<int>& ids)
{
    juce::StringArray data;
    for (const int id : ids)
        data.add("{\"id\": " + juce::String(id) + ", \"name\": \"Model " + juce::String(id) + "\", \"model_url\": \""
                 + juce::String(server.url("/m/" + std::to_string(id) + ".nam")) + "\"}");
    return ("{\"data\": [" + data.joinIntoString(",") + "], \"page\": 1, \"total_pages\": 1}").toStdString();
}

inline std::string modelsQuery(int toneId, bool a2)
{
    return ("/api/v1/models?tone_id=" + juce::String(toneId) + "&page=1&page_size=100" + (a2 ? "&architecture=2" : ""))
        .toStdString();
}

// The bytes of a small capture the pedal plays.
inline std::string captureBytes(const std::string& name = "Served")
{
    auto document = model_files::linearNam({ 0.5f }, false, 48000.0);
    document["metadata"] = { { "name", name }, { "loudness", -18.0 }, { "gear_type", "amp" } };
    return document.dump();
}

struct TonePageRig : PedalRig
{
    // fixtureFolder empty: the loopback server is the service.
    explicit TonePageRig(const juce::File& fixtureFolder = {})
    {
        if (fixtureFolder != juce::File())
            ::setenv(galdris::t3k::Session::fixtureVariable, fixtureFolder.getFullPathName().toRawUTF8(), 1);
        server.on("/api/v1/user", reply(200, R"({"username": "player"})"));
        const auto folder = session_test::freshFolder("tone-page-session");
        session_test::storePlainTokens(folder, session_test::anHourFromNow());
        galdris::t3k::Session::setServiceForTesting(server.origin(), "tq_test");
        session = galdris::t3k::Session::shared();
        session->open(folder);
        page = std::make_unique<galdris_ui::TonePage>(processor, session,
                                                      galdris_ui::TonePage::PanelState { slot, capturesSlot, note, keptLine });
        page->showsTone = [this] { return onTonePage; };
        page->onButtons = [this](const galdris_ui::TonePage::Buttons& b)
        {
            buttons = b;
            captions.push_back(b.addAllCaption);
        };
        page->onScrollToRow = [this](int row) { scrolledTo.push_back(row); };
        page->onAdded = [this](const std::string& name)
        {
            added.push_back(name);
            // As the tray does: the new file plays in the slot.
            processor.loadFromLibrary(slot, name);
        };
        page->onKept = [this](const std::string& name) { keptNames.push_back(name); };
        page->onPlayKept = [this](const std::string& name) { playedKept.push_back(name); };
        page->onPreviewLoaded = [this](bool loaded) { previewsLoaded.push_back(loaded); };
    }

    ~TonePageRig()
    {
        page.reset();
        session.reset();
        galdris::t3k::Session::setServiceForTesting({}, {});
        ::unsetenv(galdris::t3k::Session::fixtureVariable);
    }

    // Serves a tone and its models (A2 only for "nam").
    void serveTone(int id, const std::string& format, const std::vector<int>& modelIds, const std::string& license = "cc-by")
    {
        server.on("/api/v1/tones/" + std::to_string(id), reply(200, toneJson(id, format, license)));
        const bool a2 = juce::String(format).equalsIgnoreCase("nam");
        server.on(modelsQuery(id, a2), reply(200, modelsJson(server, modelIds)));
        for (const int model : modelIds)
            server.on("/m/" + std::to_string(model) + ".nam", reply(200, captureBytes("Model " + std::to_string(model))));
    }

    // Opens the tone and waits until its models (or its failure) came.
    bool openAndWait(int id)
    {
        onTonePage = true;
        page->open(id);
        return quorvane_test::pumpUntil([this] { return ! page->isLoading(); }, 10000);
    }

    bool waitForPreview() { return quorvane_test::pumpUntil([this] { return page->previewingModelId == 0; }, 10000); }

    // Keeps a model in the library as a download of the tone would.
    void keepInLibrary(int toneId, int modelId, const std::string& fileName)
    {
        const auto file = writeCapture(fileName, fileName, "amp");
        const auto result = processor.library.importFile(file.getFullPathName().toStdString(), {});
        ASSERT_TRUE(result.ok);
        galdris::SourceInfo source;
        source.service = "tone3000";
        source.toneId = toneId;
        source.modelId = modelId;
        ASSERT_TRUE(processor.library.recordSource(result.name, source));
    }

    int requestsTo(const std::string& target) const
    {
        int n = 0;
        for (const auto& raw : server.requests())
            if (raw.rfind("GET " + target + " ", 0) == 0)
                ++n;
        return n;
    }

    std::string requestTo(const std::string& target) const
    {
        for (const auto& raw : server.requests())
            if (raw.rfind("GET " + target + " ", 0) == 0)
                return raw;
        return {};
    }

    quorvane_test::LoopbackHttpServer server;
    std::shared_ptr<galdris::t3k::Session> session;
    int slot = 0;
    bool capturesSlot = true;
    bool onTonePage = true;
    juce::String note, keptLine;
    std::unique_ptr<galdris_ui::TonePage> page;
    galdris_ui::TonePage::Buttons buttons;
    std::vector<juce::String> captions;
    std::vector<int> scrolledTo;
    std::vector<std::string> added, keptNames, playedKept;
    std::vector<bool> previewsLoaded;
};

// The project's offline fixture in a fresh folder; no folder (and a failure saying why) if its
// tool failed.
inline juce::File writeFixture()
{
    auto folder = session_test::freshFolder("tone-page-fixture");
    const auto written = session_test::writeOfflineFixture(folder);
    EXPECT_TRUE(written);
    return written ? folder : juce::File();
}
} // namespace galdris_ui_test
