#include "galdris/t3k/FixtureTransport.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

namespace
{
class FixtureFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File(juce::String(quorvane_test::temporaryHome())).getChildFile("fixture");
        folder.deleteRecursively();
        ASSERT_TRUE(folder.createDirectory());
    }

    void write(const juce::String& name, const juce::String& text) { ASSERT_TRUE(folder.getChildFile(name).replaceWithText(text)); }

    t3k::ui::HttpResponse ask(const juce::String& address)
    {
        galdris::t3k::FixtureTransport transport(folder);
        t3k::ui::HttpRequest request;
        request.url = juce::URL::createWithoutParsing(address);
        t3k::ui::HttpResponse answer;
        bool called = false;
        transport.send(std::move(request), [&](t3k::ui::HttpResponse response) {
            answer = std::move(response);
            called = true;
        });
        EXPECT_TRUE(called) << "answered before send returns";
        return answer;
    }

    juce::File folder;
};

TEST_F(FixtureFolder, RequestsReadTheirRecordedFiles)
{
    for (const char* name : { "user.json", "downloaded.json", "favorited.json", "created.json", "search_aidax.json",
                              "trending.json", "models_42.json", "tone_42.json", "models_.json" })
        write(name, name);

    const juce::String base = "https://api.fixture.invalid";
    const juce::String empty = galdris::t3k::FixtureTransport::emptyList;
    struct Case
    {
        juce::String path;
        int status;
        juce::String body;
    };
    const Case cases[] = {
        { "/api/v1/user", 200, "user.json" },
        { "/api/v1/tones/downloaded?page=2&page_size=10", 200, "downloaded.json" },
        { "/api/v1/tones/favorited?page=1", 200, "favorited.json" },
        { "/api/v1/tones/created", 200, "created.json" },
        { "/api/v1/tones/search?query=&format=aida-x&page=3", 200, "search_aidax.json" },
        { "/api/v1/tones/search?query=crunch&format=nam", 200, "trending.json" },
        { "/api/v1/tones/search", 200, "trending.json" },
        { "/api/v1/models?tone_id=42&page=1&page_size=100", 200, "models_42.json" },
        { "/api/v1/models?tone_id=42", 200, "models_42.json" },
        { "/api/v1/models?page=1", 200, "models_.json" },
        { "/api/v1/models?tone_id=43&page=1", 200, empty },
        { "/api/v1/tones/42", 200, "tone_42.json" },
        { "/api/v1/tones/42?x=1", 200, "tone_42.json" },
        { "/api/v1/tones/43", 200, empty },
        { "/api/v1/oauth/token", 404, "" },
        { "/api/v1/other", 404, "" },
        { "/user", 404, "" },
        { "/api/v2/user", 404, "" },
    };
    for (const auto& c : cases)
    {
        const auto response = ask(base + c.path);
        EXPECT_EQ(response.status, c.status) << c.path;
        EXPECT_EQ(response.body, c.body) << c.path;
        EXPECT_EQ(response.elapsedMs, 0) << c.path;
    }

    // A folder where a file should be counts as missing.
    ASSERT_TRUE(folder.getChildFile("tone_44.json").createDirectory());
    EXPECT_EQ(ask(base + "/api/v1/tones/44").body, empty);
    // A missing "user.json" is a failed user request.
    ASSERT_TRUE(folder.getChildFile("user.json").deleteFile());
    EXPECT_EQ(ask(base + "/api/v1/user").status, 404);
}

TEST_F(FixtureFolder, PicturesAreIndexedFromEveryJsonFile)
{
    write("trending.json", R"({"data": [
        {"id": 1, "images": ["https://p.invalid/1.jpg", "https://p.invalid/1b.jpg"], "user": {"username": "amp_folk", "avatar_url": "https://p.invalid/a.jpg"}},
        {"id": 2, "images": []},
        {"id": "3x", "images": ["https://p.invalid/3.jpg"]},
        {"id": 4, "images": ["https://p.invalid/4.jpg"], "user": {"username": "../x", "avatar_url": "https://p.invalid/x.jpg"}},
        {"id": 5, "images": ["https://p.invalid/5.jpg"], "user": {"username": "a/b", "avatar_url": "https://p.invalid/ab.jpg"}},
        {"id": 6, "images": ["https://p.invalid/6.jpg"], "user": {"username": "", "avatar_url": "https://p.invalid/e.jpg"}},
        {"id": 7, "images": ["https://p.invalid/1.jpg"]}
    ]})"); // the last record replaces tone 1's mapping
    write("tone_8.json", R"({"id": 8, "images": ["https://p.invalid/8.jpg"]})");
    write("broken.json", "{not json");
    write("user.json", R"({"username": "me", "avatar_url": "https://p.invalid/me.jpg"})");
    ASSERT_TRUE(folder.getChildFile("sub").createDirectory());
    ASSERT_TRUE(folder.getChildFile("sub/tone_9.json").replaceWithText(R"({"id": 9, "images": ["https://p.invalid/9.jpg"]})"));

    const auto pictures = galdris::t3k::indexFixturePictures(folder);
    const auto img = folder.getChildFile("img");
    const std::map<juce::String, juce::File> expected = {
        { "https://p.invalid/1.jpg", img.getChildFile("tone_7.jpg") },
        { "https://p.invalid/8.jpg", img.getChildFile("tone_8.jpg") },
        { "https://p.invalid/a.jpg", img.getChildFile("avatar_amp_folk.jpg") },
        { "https://p.invalid/4.jpg", img.getChildFile("tone_4.jpg") },
        { "https://p.invalid/5.jpg", img.getChildFile("tone_5.jpg") },
        { "https://p.invalid/6.jpg", img.getChildFile("tone_6.jpg") },
    };
    ASSERT_EQ(pictures.size(), expected.size());
    for (const auto& [address, file] : expected)
    {
        ASSERT_EQ(pictures.count(address), 1u) << address;
        EXPECT_EQ(pictures.at(address).getFullPathName(), file.getFullPathName()) << address;
    }
    for (const auto& [address, file] : pictures)
        EXPECT_TRUE(file.isAChildOf(img)) << address;
}
} // namespace
