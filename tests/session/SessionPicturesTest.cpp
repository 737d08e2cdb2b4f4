#include "tests/session/SessionFixture.h"

#include "tests/support/Sanitized.h"
#include "tovrel/Jobs.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>

namespace
{
using namespace session_test;
using quorvane_test::pumpUntil;

struct Asked
{
    int calls = 0;
    juce::Image picture;
};

class SessionPictures : public SessionTest
{
protected:
    void SetUp() override { openSession("pictures"); }

    Session::PictureCallback into(Asked& asked, std::vector<int>* order = nullptr, int tag = 0)
    {
        return [&asked, order, tag](juce::Image picture) {
            ++asked.calls;
            asked.picture = picture;
            if (order != nullptr)
                order->push_back(tag);
        };
    }

    juce::String url(const std::string& target) const { return juce::String(server.url(target)); }

    void fetch(const juce::String& address, int size, Asked& asked)
    {
        session->image(address, size, into(asked));
        ASSERT_TRUE(pumpUntil([&] { return asked.calls > 0; }));
    }
};

TEST_F(SessionPictures, AsksForOnePictureShareOneFetch)
{
    server.on("/wide.png", reply(200, fileBytes(filled(1000, 10, juce::Colours::red)), true));
    Asked first, second;
    std::vector<int> order;
    session->image(url("/wide.png"), 480, into(first, &order, 1));
    session->image(url("/wide.png"), 480, into(second, &order, 2));
    ASSERT_TRUE(server.waitForRequests(1, 5000));
    server.release();
    ASSERT_TRUE(pumpUntil([&] { return first.calls == 1 && second.calls == 1; }));
    EXPECT_EQ(order, std::vector<int>({ 1, 2 }));
    EXPECT_EQ(first.picture.getWidth(), 480);
    EXPECT_EQ(first.picture.getHeight(), 5);
    EXPECT_TRUE(first.picture == second.picture);
    EXPECT_EQ(server.requestCount(), 1u);

    Asked cached;
    session->image(url("/wide.png"), 480, into(cached));
    EXPECT_EQ(cached.calls, 1) << "a cached picture is handed over at once";
    EXPECT_TRUE(cached.picture == first.picture);
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(SessionPictures, EachSizeIsFetchedAndKeptOnItsOwn)
{
    server.on("/square.png", reply(200, fileBytes(filled(300, 300, juce::Colours::blue))));
    Asked small, large;
    session->image(url("/square.png"), 100, into(small));
    session->image(url("/square.png"), 900, into(large));
    ASSERT_TRUE(pumpUntil([&] { return small.calls == 1 && large.calls == 1; }));
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(small.picture.getWidth(), 100);
    EXPECT_EQ(large.picture.getWidth(), 300) << "never enlarged";
    EXPECT_EQ(large.picture.getPixelAt(150, 150), juce::Colours::blue);
}

TEST_F(SessionPictures, AFailureIsKeptAsANullPicture)
{
    server.on("/not-a-picture.png", reply(200, "<html>not found</html>"));
    for (const char* target : { "/missing.png", "/not-a-picture.png" })
    {
        SCOPED_TRACE(target);
        const auto before = server.requestCount();
        Asked asked;
        fetch(url(target), 200, asked);
        EXPECT_FALSE(asked.picture.isValid());
        Asked again;
        session->image(url(target), 200, into(again));
        EXPECT_EQ(again.calls, 1);
        EXPECT_FALSE(again.picture.isValid());
        EXPECT_EQ(server.requestCount(), before + 1);
    }
    Asked none;
    session->image({}, 200, into(none));
    EXPECT_EQ(none.calls, 1);
    EXPECT_FALSE(none.picture.isValid());
}

TEST_F(SessionPictures, StoringThe302ndPictureEmptiesTheCacheFirst)
{
    // Refused addresses: failures are cached like pictures, and they cost no transfer.
    const auto address = [](int i) { return "http://pictures.example/" + juce::String(i) + ".png"; };
    std::vector<Asked> asked(302);
    for (int i = 0; i < 301; ++i)
        session->image(address(i), 64, into(asked[(size_t) i]));
    ASSERT_TRUE(pumpUntil([&] { return std::all_of(asked.begin(), asked.end() - 1, [](const Asked& a) { return a.calls == 1; }); }));
    Asked cachedBefore;
    session->image(address(300), 64, into(cachedBefore));
    EXPECT_EQ(cachedBefore.calls, 1) << "301 are kept";
    fetch(address(301), 64, asked[301]);

    Asked last;
    session->image(address(301), 64, into(last));
    EXPECT_EQ(last.calls, 1) << "the newest stays cached";
    for (const int i : { 0, 300 })
    {
        Asked earlier;
        session->image(address(i), 64, into(earlier));
        EXPECT_EQ(earlier.calls, 0) << i << " is asked for again";
        ASSERT_TRUE(pumpUntil([&] { return earlier.calls == 1; }));
    }
}

TEST_F(SessionPictures, AddressesTheRuleRefusesAreNeverRead)
{
    const auto pictureFile = freshFolder("local-files").getChildFile("tone.png");
    ASSERT_TRUE(pictureFile.getParentDirectory().createDirectory());
    const auto bytes = fileBytes(filled(20, 20, juce::Colours::green));
    ASSERT_TRUE(pictureFile.replaceWithData(bytes.data(), bytes.size()));
    const auto fifo = pictureFile.getSiblingFile("endless.png");
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0); // reading it would never end

    for (const auto& address : { "file://" + pictureFile.getFullPathName(), "file://" + fifo.getFullPathName(),
                                 juce::String("http://example.com/tone.png"), juce::String("ftp://127.0.0.1/tone.png") })
    {
        SCOPED_TRACE(address);
        Asked asked;
        fetch(address, 200, asked);
        EXPECT_FALSE(asked.picture.isValid());
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(SessionPictures, AHugeDeclaredPictureIsRefusedBeforeDecoding)
{
    server.on("/huge.png", reply(200, pngHeader(20000, 20000)));
    Asked asked;
    fetch(url("/huge.png"), 200, asked);
    EXPECT_FALSE(asked.picture.isValid());
}

TEST_F(SessionPictures, DestroyingTheSessionDuringAStalledFetchDoesNotWait)
{
    LoopbackHttpServer::Reply stall = reply(200, std::string(64 * 1024, 'x'));
    stall.stall = true;
    server.on("/stall.png", stall);
    Asked asked;
    session->image(url("/stall.png"), 200, into(asked));
    ASSERT_TRUE(server.waitForRequests(1, 5000));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50); // the transfer is under way

    const auto bound = quorvane_test::sanitizedOr(std::chrono::milliseconds(50), std::chrono::milliseconds(250));
    const auto start = std::chrono::steady_clock::now();
    session.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, bound);

    EXPECT_TRUE(quorvane_test::sleepUntil([] { return Session::Workers::aliveForTesting() == 0; }, 2000));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    EXPECT_EQ(asked.calls, 0);
}

TEST_F(SessionPictures, IdleWorkersAreRetiredAtOnce)
{
    // Only this session's (an earlier test's may still be retiring on a job thread).
    ASSERT_TRUE(quorvane_test::sleepUntil([] { return Session::Workers::aliveForTesting() == 1; }, 2000));
    session.reset();
    EXPECT_EQ(Session::Workers::aliveForTesting(), 0);
}
} // namespace
