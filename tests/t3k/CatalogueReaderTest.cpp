/*
 * Feeds JSON text through the tone and user readers and checks what odd values become: a converted
 * number, an empty string, an absent optional or a limit of int. The last test turns ToneQuery
 * records into request paths and compares whole strings, so key order and escaping count as well.
 */
#include "t3k/records/Tone.h"
#include "t3k/records/ToneQuery.h"
#include "t3k/records/VarReader.h"
#include "tovrel/ParseJson.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using namespace t3k::ui;

TEST(CatalogueReader, ToneFieldsFollowTheirRules)
{
    // Counts lose their fraction toward zero, so 3.9 gives 3 and -2.5 gives -2; true counts as 1
    // and "7 likes" yields its leading 7. Makes may be objects, strings or numbers, and are
    // trimmed and dropped when blank, whereas images keep empty entries and surrounding spaces.
    const auto tone = readTone(tovrel::parseJson(R"({
        "id": "42", "title": "Plexi", "description": null, "gear": "amp", "format": "nam",
        "images": ["a", "", " b "], "models_count": 3.9, "a2_models_count": true, "favorites_count": "7 likes",
        "is_favorite": 1, "downloads_count": -2.5, "published_at": "2024-01-02",
        "user": {"id": 42, "username": "kim", "display_name": "  Kim  ", "is_verified": "True", "avatar_url": "https://a"},
        "models": [{"id": 5, "name": "Crunch", "model_url": "https://m/5"}, "junk"],
        "makes": [{"name": " Marshall "}, {"name": ""}, "Fender", "  ", 12],
        "tags": "not an array", "url": "https://t/42"})"));
    EXPECT_EQ(tone.id, 42);
    EXPECT_EQ(tone.title, "Plexi");
    EXPECT_EQ(tone.description, "");
    EXPECT_EQ(tone.images, (std::vector<juce::String> { "a", "", " b " }));
    EXPECT_EQ(tone.modelsCount, 3);
    EXPECT_EQ(tone.a2ModelsCount, 1);
    EXPECT_EQ(tone.favoritesCount, 7);
    EXPECT_FALSE(tone.isFavorite.has_value()) << "only a JSON boolean";
    EXPECT_EQ(tone.downloadsCount, -2);
    ASSERT_TRUE(tone.user.has_value());
    EXPECT_EQ(tone.user->id, "42");
    EXPECT_EQ(tone.user->displayName, "Kim");
    EXPECT_FALSE(tone.user->isVerified);
    ASSERT_EQ(tone.models.size(), 2u);
    EXPECT_EQ(tone.models[0].id, 5);
    EXPECT_EQ(tone.models[0].modelUrl, "https://m/5");
    EXPECT_EQ(tone.models[1].name, "") << "a non-object model is an empty record";
    EXPECT_EQ(tone.makes, (std::vector<juce::String> { "Marshall", "Fender", "12" }));
    EXPECT_TRUE(tone.tags.empty());
    EXPECT_EQ(tone.raw["url"].toString(), "https://t/42");
}

TEST(CatalogueReader, UsersAndTheirVerifiedFlag)
{
    struct Case
    {
        const char* json;
        bool verified;
    };
    // 0.4 does not verify a user although it is not zero, and the text form must be exactly the
    // lower-case word.
    const Case cases[] = {
        { R"({"is_verified": true})", true },   { R"({"is_verified": false})", false },
        { R"({"is_verified": 1})", true },      { R"({"is_verified": 0.4})", false },
        { R"({"is_verified": "true"})", true }, { R"({"is_verified": "True"})", false },
        { R"({"is_verified": null})", false },  { R"({})", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(readUser(tovrel::parseJson(c.json)).isVerified, c.verified) << c.json;

    EXPECT_FALSE(readTone(tovrel::parseJson(R"({"user": null})")).user.has_value());
    EXPECT_FALSE(readTone(tovrel::parseJson(R"({"id": 1})")).user.has_value());
    EXPECT_EQ(readUser(juce::var("text")).id, "");
    EXPECT_EQ(readTone(juce::var()).id, 0);
}

TEST(CatalogueReader, IntegersSaturateAtTheIntRange)
{
    constexpr int high = std::numeric_limits<int>::max(), low = std::numeric_limits<int>::min();
    struct Case
    {
        const char* json;
        int expected;
    };
    // 99999999999 is past the 32-bit range but fits 64 bits, while 1e300 fits neither, so both
    // sizes of overflow must clamp. Text may have leading spaces and is read up to the first
    // character that is not a digit: " 12abc" gives 12.
    const Case cases[] = {
        { R"({"id": 1e300})", high },           { R"({"id": -1e300})", low },
        { R"({"id": "99999999999"})", high },   { R"({"id": "-99999999999"})", low },
        { R"({"id": 99999999999})", high },     { R"({"id": -99999999999})", low },
        { R"({"id": "2147483647"})", high },    { R"({"id": "-2147483648"})", low },
        { R"({"id": " 12abc"})", 12 },          { R"({"id": "abc"})", 0 },
        { R"({"id": -7.9})", -7 },              { R"({"id": false})", 0 },
        { R"({"id": [1]})", 0 },                { R"({})", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(readTone(tovrel::parseJson(c.json)).id, c.expected) << c.json;
}

TEST(CatalogueReader, ListPathsCarryTheirKeysInOrder)
{
    ToneQuery search;
    search.text = "  fuzz face ";
    search.sort = 1;
    search.gears = "amp";
    search.format = "nam";
    // The text is trimmed before it is escaped, and an architecture of -1 leaves that key out.
    EXPECT_EQ(toneListQuery(search, 2, -1), "/api/v1/tones/search?page=2&page_size=20&query=fuzz%20face&sort=trending&gears=amp&format=nam");

    auto downloaded = search;
    downloaded.stream = 1;
    downloaded.text = "";
    downloaded.tags = { "x" };
    downloaded.calibrated = downloaded.verified = true;
    // The downloaded stream keeps just the page keys and a singular gear key; sort, format, tags,
    // both flags and architecture 3 are dropped.
    EXPECT_EQ(toneListQuery(downloaded, 1, 3), "/api/v1/tones/downloaded?page=1&page_size=20&gear=amp");

    ToneQuery lists;
    lists.tags = { "a b", "c" };
    lists.makes = { "m&n" };
    lists.creators = { "x", "y" };
    lists.calibrated = lists.verified = true;
    lists.sort = 9;
    // Tags join with an underscore and creators with a comma; sort 9 has no name, so its key is
    // missing. Architecture 0 is sent, which is why none is -1 and not 0.
    EXPECT_EQ(toneListQuery(lists, 1, 0),
              "/api/v1/tones/search?page=1&page_size=20&tags=a%20b_c&makes=m%26n&creators=x,y&calibrated=true&verified=true&architecture=0");

    // Calibrated is left out for these gears, and for the ir format below, even when the flag is
    // set.
    for (const char* gears : { "cab", "space" })
    {
        ToneQuery cab;
        cab.gears = gears;
        cab.calibrated = true;
        EXPECT_FALSE(toneListQuery(cab, 1, -1).contains("calibrated")) << gears;
    }
    ToneQuery ir;
    ir.format = "ir";
    ir.calibrated = true;
    EXPECT_FALSE(toneListQuery(ir, 1, -1).contains("calibrated"));

    EXPECT_EQ(streamName(2), "favorited");
    EXPECT_EQ(streamName(3), "created");
    // An unknown stream falls back to search, but an unknown sort gives an empty name.
    EXPECT_EQ(streamName(9), "search");
    EXPECT_EQ(sortName(4), "oldest");
    EXPECT_EQ(sortName(-1), "");
}
} // namespace
