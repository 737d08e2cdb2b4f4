#include "galdris/t3k/FixtureTransport.h"
#include "tests/galdris/library/LibraryTestFiles.h"
#include "tests/session/OfflineFixture.h"
#include "tests/session/SessionFixture.h"

#include <cstdlib>

namespace
{
using namespace session_test;
using quorvane_test::pumpUntil;

// The project's own fixture folder, as the tool writes it; the session reads it from the variable.
class FixtureSession : public SessionTest
{
protected:
    void SetUp() override
    {
        fixture = freshFolder("fixture");
        ASSERT_TRUE(writeOfflineFixture(fixture));
        ::setenv(Session::fixtureVariable, fixture.getFullPathName().toRawUTF8(), 1);

        libraryFolder = library_files::freshFolder("fixture-library");
        library = library_files::libraryAt(libraryFolder);
        ASSERT_TRUE(library.exists());
    }

    void TearDown() override
    {
        SessionTest::TearDown();
        ::unsetenv(Session::fixtureVariable);
    }

    // A tone and one of its models as the fixture's own files describe them.
    t3k::ui::Tone tone(int id) const
    {
        return t3k::ui::readTone(juce::JSON::parse(fixture.getChildFile("tone_" + juce::String(id) + ".json")));
    }
    t3k::ui::Model model(int toneId, int index) const
    {
        const auto page = juce::JSON::parse(fixture.getChildFile("models_" + juce::String(toneId) + ".json"));
        return t3k::ui::readModel(page["data"][index]);
    }

    juce::File fixture;
    std::filesystem::path libraryFolder;
    galdris::Library library;
};

TEST_F(FixtureSession, OpensSignedInWithTheFixturesUserAndNoFiles)
{
    StandInBrowser browser;
    openSession("fixture-session");
    EXPECT_TRUE(session->isFixture());
    EXPECT_EQ(session->state(), Session::SignedIn);
    ASSERT_TRUE(session->user().has_value()) << "the fixture answers inside the request";
    EXPECT_EQ(session->user()->username, "fixtureuser");
    EXPECT_EQ(session->user()->displayName, "Fixture Player");

    session->signIn();
    EXPECT_TRUE(browser.opened.empty());
    EXPECT_EQ(session->state(), Session::SignedIn);

    int pictures = 0;
    session->backfillPictures(library, [&] { ++pictures; });
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    EXPECT_EQ(pictures, 0);
    EXPECT_EQ(server.requestCount(), 0u) << "nothing reaches the service";
    EXPECT_FALSE(folder.getChildFile(Session::settingsFileName).exists()) << "tokens stay in memory";
}

TEST_F(FixtureSession, ListsComeFromTheRecordedFiles)
{
    openSession("fixture-session");
    struct Case
    {
        juce::String path;
        int firstId;
    };
    const Case cases[] = {
        { "/api/v1/tones/search?query=&page=1&page_size=10", 101 },
        { "/api/v1/tones/search?query=&format=aida-x&page=1", 201 },
        { "/api/v1/tones/downloaded?page=1", 101 },
        { "/api/v1/tones/favorited?page=1", 103 },
        { "/api/v1/tones/created?page=1", 107 },
    };
    for (const auto& c : cases)
    {
        bool answered = false;
        session->listTones(c.path, [&](bool ok, juce::var value, juce::String) {
            answered = true;
            EXPECT_TRUE(ok) << c.path;
            EXPECT_EQ((int) value["data"][0]["id"], c.firstId) << c.path;
        });
        EXPECT_TRUE(answered) << c.path;
    }

    // Every tone's first image of the trending list is a picture of the fixture, and only those.
    const auto trending = juce::JSON::parse(fixture.getChildFile("trending.json"));
    for (const auto& record : *trending["data"].getArray())
    {
        juce::Image picture;
        bool called = false;
        session->image(record["images"][0].toString(), 200, [&](juce::Image image) {
            picture = image;
            called = true;
        });
        ASSERT_TRUE(called) << "answered at once";
        ASSERT_TRUE(picture.isValid()) << record["id"].toString();
        EXPECT_EQ(juce::jmax(picture.getWidth(), picture.getHeight()), 200);
    }
    const auto avatar = tone(101).user->avatarUrl;
    session->image(avatar, 64, [](juce::Image image) { EXPECT_TRUE(image.isValid()); });
    // Not in the fixture, or its file gone: a null picture, and no connection.
    ASSERT_TRUE(fixture.getChildFile("img/tone_103.jpg").deleteFile());
    for (const juce::String& address : { juce::String(server.url("/elsewhere.png")), tone(103).images.front() })
    {
        bool called = false;
        session->image(address, 100, [&](juce::Image image) {
            called = true;
            EXPECT_FALSE(image.isValid()) << address;
        });
        EXPECT_TRUE(called);
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(FixtureSession, AModelsFileOfManyPagesIsCollectedUpToTheLimit)
{
    ASSERT_TRUE(fixture.getChildFile("models_999.json")
                    .replaceWithText(R"({"data": [{"id": 1, "name": "m", "model_url": "https://files.fixture.invalid/m/1.nam"}],
                                        "page": 1, "page_size": 100, "total": 25, "total_pages": 25})"));
    openSession("fixture-session");
    std::optional<size_t> collected;
    session->modelsPage(999, false, 1, nullptr, [&](bool ok, std::vector<t3k::ui::Model> models, juce::String) {
        EXPECT_TRUE(ok);
        collected = models.size();
    });
    ASSERT_TRUE(collected.has_value());
    EXPECT_EQ(*collected, (size_t) Session::maxModelPages);
}

TEST_F(FixtureSession, DownloadsAreOffAndPreviewsComeFromTheModelsFolder)
{
    openSession("fixture-session");
    std::optional<galdris::ImportResult> imported;
    session->download(tone(101), model(101, 0), library, [&](galdris::ImportResult r) { imported = r; });
    ASSERT_TRUE(imported.has_value()) << "answered at once";
    EXPECT_FALSE(imported->ok);
    EXPECT_EQ(imported->error, "Downloads are off in the picture fixture.");
    EXPECT_TRUE(library.entries().empty());

    struct Case
    {
        int toneId, index;
        juce::String file; // empty: not in the fixture
    };
    const Case cases[] = {
        { 101, 0, "models/5001.nam" },
        { 102, 0, "models/5002.wav" },
        { 101, 1, {} },
        { 201, 0, {} },
    };
    for (const auto& c : cases)
    {
        std::optional<Session::PreviewFetch> fetched;
        session->fetchPreview(tone(c.toneId), model(c.toneId, c.index), library,
                              [&](Session::PreviewFetch f) { fetched = std::move(f); });
        ASSERT_TRUE(fetched.has_value()) << c.toneId;
        EXPECT_EQ(fetched->fileName, galdris::t3k::downloadFileName(model(c.toneId, c.index).name, model(c.toneId, c.index).modelUrl));
        EXPECT_EQ(fetched->source, galdris::t3k::toneMetadata(tone(c.toneId), model(c.toneId, c.index)));
        EXPECT_FALSE(fetched->picture.isEmpty()) << "the tone's picture from img/";
        if (c.file.isEmpty())
        {
            EXPECT_FALSE(fetched->ok);
            EXPECT_EQ(fetched->error, "Downloads are off in the picture fixture.");
            EXPECT_TRUE(fetched->bytes.isEmpty());
            continue;
        }
        juce::MemoryBlock expected;
        ASSERT_TRUE(fixture.getChildFile(c.file).loadFileAsData(expected));
        EXPECT_TRUE(fetched->ok) << c.file;
        EXPECT_EQ(fetched->status, 200);
        EXPECT_TRUE(fetched->bytes == expected) << c.file;
        EXPECT_TRUE(fetched->error.isEmpty());
    }

    // The fixture's models load as what they claim to be.
    for (const char* name : { "models/5001.nam", "models/5002.wav" })
    {
        const auto imported2 = library.importFile(galdris::pathFromUtf8(fixture.getChildFile(name).getFullPathName().toStdString()), {});
        EXPECT_TRUE(imported2.ok) << name << ": " << imported2.error;
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(FixtureSession, AKeptModelIsFoundWithoutTheFixture)
{
    library_files::writeCapture(libraryFolder, "kept.nam");
    galdris::SourceInfo source;
    source.service = "tone3000";
    source.toneId = 101;
    source.modelId = 5003;
    ASSERT_TRUE(library.recordSource("kept.nam", source));
    openSession("fixture-session");

    std::optional<galdris::ImportResult> imported;
    session->download(tone(101), model(101, 1), library, [&](galdris::ImportResult r) { imported = r; });
    ASSERT_TRUE(imported.has_value());
    EXPECT_TRUE(imported->ok);
    EXPECT_EQ(imported->name, "kept.nam");

    std::optional<Session::PreviewFetch> fetched;
    session->fetchPreview(tone(101), model(101, 1), library, [&](Session::PreviewFetch f) { fetched = std::move(f); });
    ASSERT_TRUE(fetched.has_value());
    EXPECT_TRUE(fetched->ok);
    EXPECT_EQ(fetched->keptFile, "kept.nam");
    EXPECT_TRUE(fetched->bytes.isEmpty());
}

TEST_F(FixtureSession, TheTokensRunOutAnHourAfterOpening)
{
    openSession("fixture-session");
    const auto opened = juce::Time::currentTimeMillis();
    session->setClockForTesting([opened] { return opened + 3600 * 1000; });
    std::optional<juce::String> error;
    session->getTone(101, [&](bool ok, juce::var, juce::String text) {
        EXPECT_FALSE(ok);
        error = text;
    });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, "token_refresh_failed");
    EXPECT_EQ(server.requestCount(), 0u);

    // A minute before the margin the fixture still answers.
    session->setClockForTesting([opened] { return opened + 3600 * 1000 - 2 * 60 * 1000; });
    std::optional<bool> answered;
    session->getTone(101, [&](bool ok, juce::var value, juce::String) { answered = ok && (int) value["id"] == 101; });
    ASSERT_TRUE(answered.has_value());
    EXPECT_TRUE(*answered);
}

TEST_F(FixtureSession, AnEmptyVariableCountsAsUnset)
{
    ::setenv(Session::fixtureVariable, "", 1);
    openSession("service-session");
    EXPECT_FALSE(session->isFixture());
    EXPECT_EQ(session->state(), Session::SignedOut);
    EXPECT_TRUE(folder.isDirectory()) << "the settings folder is the service's";
}
} // namespace
