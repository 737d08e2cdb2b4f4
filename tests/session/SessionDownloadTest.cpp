#include "galdris/t3k/Downloads.h"
#include "tests/galdris/library/LibraryTestFiles.h"
#include "tests/session/SessionFixture.h"

#include <chrono>

namespace
{
using namespace session_test;
using quorvane_test::pumpUntil;
using quorvane_test::sleepUntil;
namespace fs = std::filesystem;

// No border to trim: every edge changes colour.
juce::Image checkerboard(int width, int height)
{
    auto picture = filled(width, height, juce::Colours::white);
    for (int y = 0; y < height; y += 50)
        for (int x = (y / 50) % 2 * 50; x < width; x += 100)
            picture.clear({ x, y, 50, 50 }, juce::Colours::black);
    return picture;
}

std::string requestTo(const LoopbackHttpServer& server, const std::string& target)
{
    for (const auto& raw : server.requests())
        if (raw.rfind("GET " + target + " ", 0) == 0)
            return raw;
    return {};
}

// Compared, never printed: the token is one of the suite's secrets.
bool carriesToken(const std::string& request)
{
    return request.find("Authorization: Bearer SECRET-stored-access\r\n") != std::string::npos;
}
bool carriesAnyAuthorization(const std::string& request)
{
    return juce::String(request).containsIgnoreCase("authorization:");
}

class SessionDownload : public SessionTest
{
protected:
    void SetUp() override
    {
        libraryFolder = library_files::freshFolder("downloads");
        library = library_files::libraryAt(libraryFolder);
        ASSERT_TRUE(library.exists());
        server.on("/api/v1/user", reply(200, R"({"username": "player"})"));
        server.on("/pic.png", reply(200, fileBytes(checkerboard(1000, 600))));
        server.on("/m/7.nam", reply(200, library_files::captureDocument().dump()));

        tone = t3k::ui::readTone(juce::JSON::parse(R"({"id": 42, "title": "  Brown Crunch  ", "gear": "amp",
            "format": "nam", "license": "cc-by-4.0", "url": "https://catalogue.example/tones/42",
            "user": {"username": "ampfolk", "display_name": ""}, "images": [")" + server.url("/pic.png") + R"("]})"));
        model.id = 7;
        model.name = "Lead / 1";
        model.modelUrl = server.url("/m/7.nam");
    }

    void openSignedIn()
    {
        folder = freshFolder("download-session");
        storePlainTokens(folder, anHourFromNow());
        openOn(folder);
    }

    std::optional<galdris::ImportResult> download(int capMs = 10000)
    {
        std::optional<galdris::ImportResult> result;
        session->download(tone, model, library, [&](galdris::ImportResult r) { result = std::move(r); });
        EXPECT_TRUE(pumpUntil([&] { return result.has_value(); }, capMs));
        return result;
    }

    std::optional<Session::PreviewFetch> preview(int capMs = 10000)
    {
        std::optional<Session::PreviewFetch> result;
        session->fetchPreview(tone, model, library, [&](Session::PreviewFetch f) { result = std::move(f); });
        EXPECT_TRUE(pumpUntil([&] { return result.has_value(); }, capMs));
        return result;
    }

    fs::path staging() const { return libraryFolder.parent_path() / "t3k_download"; }
    bool stagingEmpty() const
    {
        std::error_code error;
        return ! fs::exists(staging(), error) || ! fs::is_directory(staging(), error) || fs::is_empty(staging(), error);
    }

    size_t modelRequests() const
    {
        size_t n = 0;
        for (const auto& raw : server.requests())
            n += raw.rfind("GET /m/", 0) == 0 ? 1 : 0;
        return n;
    }

    fs::path libraryFolder;
    galdris::Library library;
    t3k::ui::Tone tone;
    t3k::ui::Model model;
};

TEST_F(SessionDownload, AModelComesInWithItsSourceAndThePicture)
{
    openSignedIn();
    const auto imported = download();
    ASSERT_TRUE(imported.has_value());
    ASSERT_TRUE(imported->ok) << imported->error;
    EXPECT_EQ(imported->name, "Lead  1.nam");

    const auto entries = library.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].fileName, imported->name);
    EXPECT_EQ(entries[0].pack, "Brown Crunch");
    EXPECT_EQ(library_files::readText(libraryFolder / imported->name), library_files::captureDocument().dump());

    galdris::SourceInfo expected;
    expected.service = "tone3000";
    expected.toneId = 42;
    expected.modelId = 7;
    expected.toneTitle = "Brown Crunch";
    expected.creator = "ampfolk";
    expected.creatorName = "ampfolk";
    expected.gear = "amp";
    expected.format = "nam";
    expected.license = "cc-by-4.0";
    expected.url = "https://catalogue.example/tones/42";
    expected.image = server.url("/pic.png");
    EXPECT_EQ(library.sourceOf(imported->name), expected);

    ASSERT_TRUE(library.hasPicture(42));
    const auto head = library_files::readText(library.picturePath(42)).substr(0, 2);
    EXPECT_EQ(head, std::string("\xFF\xD8", 2));
    const auto picture = juce::ImageFileFormat::loadFrom(juce::File(juce::String(galdris::utf8FromPath(library.picturePath(42)))));
    ASSERT_TRUE(picture.isValid());
    EXPECT_EQ(picture.getWidth(), 480);
    EXPECT_EQ(picture.getHeight(), 288);

    EXPECT_TRUE(fs::is_directory(staging()));
    EXPECT_TRUE(stagingEmpty());
    EXPECT_TRUE(carriesToken(requestTo(server, "/m/7.nam")));
    EXPECT_FALSE(carriesAnyAuthorization(requestTo(server, "/pic.png"))) << "pictures are asked without it";

    // Now kept: found at once, without a request, by both operations.
    const auto before = server.requestCount();
    std::optional<galdris::ImportResult> again;
    session->download(tone, model, library, [&](galdris::ImportResult r) { again = std::move(r); });
    ASSERT_TRUE(again.has_value()) << "answered inside the call";
    EXPECT_TRUE(again->ok);
    EXPECT_EQ(again->name, imported->name);
    std::optional<Session::PreviewFetch> kept;
    session->fetchPreview(tone, model, library, [&](Session::PreviewFetch f) { kept = std::move(f); });
    ASSERT_TRUE(kept.has_value());
    EXPECT_TRUE(kept->ok);
    EXPECT_EQ(kept->keptFile, imported->name);
    EXPECT_TRUE(kept->bytes.isEmpty());
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    EXPECT_EQ(server.requestCount(), before);
}

TEST_F(SessionDownload, APreviewHandsBackTheBytesAndThePicture)
{
    openSignedIn();
    const auto fetched = preview();
    ASSERT_TRUE(fetched.has_value());
    EXPECT_TRUE(fetched->ok) << fetched->error;
    EXPECT_EQ(fetched->status, 200);
    EXPECT_EQ(fetched->bytes.toString().toStdString(), library_files::captureDocument().dump());
    EXPECT_EQ(fetched->fileName, "Lead  1.nam");
    EXPECT_EQ(fetched->source, galdris::t3k::toneMetadata(tone, model));
    EXPECT_TRUE(fetched->keptFile.empty());
    const auto picture = juce::ImageFileFormat::loadFrom(fetched->picture.getData(), fetched->picture.getSize());
    EXPECT_EQ(picture.getWidth(), 480);
    EXPECT_TRUE(carriesToken(requestTo(server, "/m/7.nam")));
    EXPECT_TRUE(library.entries().empty()) << "a preview keeps nothing";
    EXPECT_FALSE(library.hasPicture(42));
}

TEST_F(SessionDownload, FailuresKeepNothing)
{
    // What the loader says of bytes that are no model, for the same file name.
    const auto probe = library_files::freshFolder("probe");
    library_files::writeText(probe / "Lead  1.nam", "no model here");
    const auto loaderSentence = library_files::libraryAt(library_files::freshFolder("probe-library")).importFile(probe / "Lead  1.nam", {}).error;
    ASSERT_FALSE(loaderSentence.empty());

    const auto document = library_files::captureDocument().dump();
    struct Case
    {
        const char* label;
        LoopbackHttpServer::Reply reply;
        juce::int64 limit; // -1: the loader's own
        bool regularStagingFile;
        std::string error;
    };
    auto cutOff = reply(200, document);
    cutOff.cutOff = true;
    const Case cases[] = {
        { "refused", reply(403, "forbidden"), -1, false, "TONE3000 refused the download (403)." },
        { "not found", reply(404, ""), -1, false, "TONE3000 refused the download (404)." },
        { "empty", reply(200, ""), -1, false, "TONE3000 sent an empty file." },
        { "cut off", cutOff, -1, false, "TONE3000 could not be reached." },
        { "too large", reply(200, document), (juce::int64) document.size() - 1, false, "TONE3000 sent a file that is too large." },
        { "not a model", reply(200, "no model here"), -1, false, loaderSentence },
        { "staging is a file", reply(200, document), -1, true, "The download could not be written." },
    };
    openSignedIn();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        server.on("/m/7.nam", c.reply);
        galdris::t3k::setDownloadLimitForTesting(c.limit);
        std::error_code ignored;
        fs::remove_all(staging(), ignored);
        if (c.regularStagingFile)
            library_files::writeText(staging(), "not a folder");

        const auto imported = download();
        galdris::t3k::setDownloadLimitForTesting(-1);
        ASSERT_TRUE(imported.has_value());
        EXPECT_FALSE(imported->ok);
        EXPECT_EQ(imported->error, c.error);
        EXPECT_TRUE(library.entries().empty());
        EXPECT_TRUE(library.findDownloaded("tone3000", 7).empty());
        EXPECT_FALSE(library.hasPicture(42));
        EXPECT_TRUE(stagingEmpty());
        if (c.regularStagingFile)
        {
            EXPECT_TRUE(fs::is_regular_file(staging())) << "left as it was";
        }
    }

    // The exact cap is still a model.
    galdris::t3k::setDownloadLimitForTesting((juce::int64) document.size());
    server.on("/m/7.nam", reply(200, document));
    std::error_code ignored;
    fs::remove_all(staging(), ignored);
    const auto atCap = download();
    galdris::t3k::setDownloadLimitForTesting(-1);
    ASSERT_TRUE(atCap.has_value());
    EXPECT_TRUE(atCap->ok) << atCap->error;
}

TEST_F(SessionDownload, WithoutTokensNothingIsAsked)
{
    openSession("download-signed-out");
    const auto imported = download();
    ASSERT_TRUE(imported.has_value());
    EXPECT_FALSE(imported->ok);
    EXPECT_EQ(imported->error, "Sign in to TONE3000 again to download.");
    const auto fetched = preview();
    ASSERT_TRUE(fetched.has_value());
    EXPECT_FALSE(fetched->ok);
    EXPECT_EQ(fetched->error, "Sign in to TONE3000 again to download.");
    EXPECT_EQ(fetched->fileName, "Lead  1.nam");
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    EXPECT_EQ(modelRequests(), 0u);
    EXPECT_TRUE(library.entries().empty());
}

TEST_F(SessionDownload, AModelWithoutAnIdIsDownloadedNotTakenForAnother)
{
    // A kept file whose record lacks a model id.
    library_files::writeCapture(libraryFolder, "other.nam");
    galdris::SourceInfo other;
    other.service = "tone3000";
    other.toneId = 9;
    ASSERT_TRUE(library.recordSource("other.nam", other));
    model.id = 0;

    openSignedIn();
    const auto imported = download();
    ASSERT_TRUE(imported.has_value());
    EXPECT_TRUE(imported->ok) << imported->error;
    EXPECT_EQ(imported->name, "Lead  1.nam");
    EXPECT_EQ(modelRequests(), 1u);
    const auto fetched = preview();
    ASSERT_TRUE(fetched.has_value());
    EXPECT_TRUE(fetched->keptFile.empty());
    EXPECT_TRUE(fetched->ok);
    EXPECT_EQ(modelRequests(), 2u);
}

TEST_F(SessionDownload, TheTokenGoesToTheServiceOnly)
{
    LoopbackHttpServer elsewhere;
    const auto document = library_files::captureDocument().dump();
    elsewhere.on("/m/7.nam", reply(200, document));
    elsewhere.on("/m/8.nam", reply(200, document));
    LoopbackHttpServer::Reply moved;
    moved.redirectTo = elsewhere.url("/m/8.nam");
    server.on("/m/8.nam", moved);
    openSignedIn();

    struct Case
    {
        const char* label;
        std::string address, target;
    };
    const Case cases[] = {
        { "another port", elsewhere.url("/m/7.nam"), "/m/7.nam" },
        { "redirected there", server.url("/m/8.nam"), "/m/8.nam" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        model.modelUrl = c.address;
        const auto fetched = preview();
        ASSERT_TRUE(fetched.has_value());
        EXPECT_TRUE(fetched->ok) << fetched->error;
        const auto arrived = requestTo(elsewhere, c.target);
        ASSERT_FALSE(arrived.empty());
        EXPECT_FALSE(carriesAnyAuthorization(arrived));
    }
    EXPECT_TRUE(carriesToken(requestTo(server, "/m/8.nam"))) << "the service itself gets it";
}

TEST_F(SessionDownload, GoingAwayDuringADownloadReturnsAtOnce)
{
    LoopbackHttpServer::Reply stalled = reply(200, std::string(256 * 1024, 'x'));
    stalled.stall = true;
    server.on("/m/7.nam", stalled);
    openSignedIn();

    bool called = false;
    session->download(tone, model, library, [&](galdris::ImportResult) { called = true; });
    // The user's reply is in first, so that only the download is under way.
    ASSERT_TRUE(pumpUntil([&] { return session->user().has_value() && modelRequests() == 1; }, 5000));
    juce::Thread::sleep(200); // the head has arrived; the body stalls

    const auto start = std::chrono::steady_clock::now();
    session.reset();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LT(took.count(), 500);

    EXPECT_TRUE(sleepUntil([] { return Session::Workers::aliveForTesting() == 0; }, 2000));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    EXPECT_FALSE(called);
    EXPECT_TRUE(library.entries().empty());
    EXPECT_TRUE(stagingEmpty());
}
} // namespace
