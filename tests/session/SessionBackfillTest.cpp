#include "tests/galdris/library/LibraryTestFiles.h"
#include "tests/session/SessionFixture.h"

namespace
{
using namespace session_test;
using quorvane_test::pumpUntil;
using nlohmann::json;

json toneSource(std::int64_t toneId, const std::string& image, const std::string& service = "tone3000")
{
    return { { "service", service }, { "toneId", toneId }, { "modelId", toneId * 100 }, { "image", image } };
}

// No border to trim: every edge changes colour.
juce::Image checkerboard(int width, int height)
{
    auto picture = filled(width, height, juce::Colours::white);
    for (int y = 0; y < height; y += 50)
        for (int x = (y / 50) % 2 * 50; x < width; x += 100)
            picture.clear({ x, y, 50, 50 }, juce::Colours::black);
    return picture;
}

class SessionBackfill : public SessionTest
{
protected:
    void SetUp() override
    {
        libraryFolder = library_files::freshFolder("backfill");
        library = library_files::libraryAt(libraryFolder);
        for (const char* name : { "a.nam", "b.nam", "b2.nam", "mine.nam", "zero.nam" })
            library_files::writeCapture(libraryFolder, name);
        const auto a = server.url("/a.png");
        ASSERT_TRUE(library.updateIndex([&](json& entries) {
            entries["a.nam"] = { { "source", toneSource(11, a) } };
            entries["b.nam"] = { { "source", toneSource(12, "https://stale.example/b.png") } };
            entries["b2.nam"] = { { "source", toneSource(12, "") } }; // later: its empty address wins
            entries["mine.nam"] = { { "source", toneSource(13, a, "elsewhere") } };
            entries["zero.nam"] = { { "source", toneSource(0, a) } };
        }));

        // A black band over the top third of the first; the second tall, in JPEG and without a border.
        auto banded = filled(1000, 600, juce::Colours::orange);
        banded.clear({ 0, 0, 1000, 200 }, juce::Colours::black);
        server.on("/a.png", reply(200, fileBytes(banded)));
        server.on("/b.jpg", reply(200, fileBytes(checkerboard(600, 2000), true)));
        server.on("/api/v1/tones/12", reply(200, R"({"id": 12, "images": [")" + server.url("/b.jpg") + R"(", "https://x.example/2.png"]})"));
        server.on("/api/v1/user", reply(200, R"({"display_name": "Alice"})"));
    }

    void openSignedIn()
    {
        folder = freshFolder("backfill-session");
        storePlainTokens(folder, anHourFromNow());
        openOn(folder);
    }

    size_t requestsFor(const std::string& target) const
    {
        size_t n = 0;
        for (const auto& raw : server.requests())
            n += raw.rfind("GET " + target + " ", 0) == 0 ? 1 : 0;
        return n;
    }

    std::filesystem::path libraryFolder;
    galdris::Library library;
    int pictures = 0;
};

juce::Image savedPicture(const galdris::Library& library, std::int64_t toneId)
{
    return juce::ImageFileFormat::loadFrom(juce::File(juce::String(galdris::utf8FromPath(library.picturePath(toneId)))));
}

TEST_F(SessionBackfill, TonesWithoutPicturesGetSmallJpegs)
{
    openSignedIn();
    session->backfillPictures(library, [this] { ++pictures; });
    ASSERT_TRUE(pumpUntil([&] { return pictures == 2; }, 10000));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    EXPECT_EQ(pictures, 2);
    EXPECT_EQ(requestsFor("/a.png"), 1u);
    EXPECT_EQ(requestsFor("/b.jpg"), 1u);
    EXPECT_EQ(requestsFor("/api/v1/tones/12"), 1u);

    const auto first = savedPicture(library, 11);
    ASSERT_TRUE(first.isValid());
    EXPECT_EQ(first.getWidth(), 480) << "the band is cut, then the picture scaled";
    EXPECT_EQ(first.getHeight(), 192);
    const auto second = savedPicture(library, 12);
    ASSERT_TRUE(second.isValid());
    EXPECT_EQ(second.getWidth(), 144);
    EXPECT_EQ(second.getHeight(), 480);
    const auto head = library_files::readText(library.picturePath(12)).substr(0, 2);
    EXPECT_EQ(head, std::string("\xFF\xD8", 2));
    EXPECT_FALSE(library.hasPicture(13));

    // Nothing is wanted now.
    const auto before = server.requestCount();
    session->backfillPictures(library, [this] { ++pictures; });
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    EXPECT_EQ(server.requestCount(), before);
    EXPECT_EQ(pictures, 2);
}

TEST_F(SessionBackfill, ARoundUnderWayIgnoresANewOne)
{
    openSignedIn();
    LoopbackHttpServer::Reply slow = reply(200, fileBytes(filled(40, 40, juce::Colours::orange)), true);
    server.on("/a.png", slow);
    session->backfillPictures(library, [this] { ++pictures; });
    ASSERT_TRUE(server.waitForRequests(2, 5000)); // the user and one of the round's requests
    session->backfillPictures(library, [this] { ++pictures; });
    server.release();
    ASSERT_TRUE(pumpUntil([&] { return pictures == 2; }, 10000));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    EXPECT_EQ(pictures, 2);
    EXPECT_EQ(requestsFor("/a.png"), 1u);
    EXPECT_EQ(requestsFor("/api/v1/tones/12"), 1u);
}

TEST_F(SessionBackfill, SignedOutDoesNothing)
{
    openSession("backfill-signed-out");
    ASSERT_EQ(session->state(), Session::SignedOut);
    session->backfillPictures(library, [this] { ++pictures; });
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(pictures, 0);
}
} // namespace
