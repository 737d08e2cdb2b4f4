#include "tovrel/ParseJson.h"

#include <gtest/gtest.h>

namespace
{
juce::String nested(int depth, const char* open = "[", const char* close = "]")
{
    return juce::String::repeatedString(open, depth) + juce::String::repeatedString(close, depth);
}

TEST(ParseJson, ParsesRepliesAndRefusesDeepNesting)
{
    const auto object = tovrel::parseJson("{\"name\":\"Plexi\",\"models\":[1,2,3]}");
    ASSERT_TRUE(object.isObject());
    EXPECT_EQ(object["name"].toString(), "Plexi");
    EXPECT_EQ(object["models"].size(), 3);

    EXPECT_TRUE(tovrel::parseJson(nested(tovrel::maxJsonDepth)).isArray());
    EXPECT_TRUE(tovrel::parseJson(nested(tovrel::maxJsonDepth + 1)).isVoid());
    EXPECT_TRUE(tovrel::parseJson(nested(32, "{\"a\":[", "]}")).isObject()); // 64 levels, mixed
    EXPECT_TRUE(tovrel::parseJson(nested(33, "{\"a\":[", "]}")).isVoid());
    EXPECT_TRUE(tovrel::parseJson(juce::String::repeatedString("[", 100000)).isVoid());
    EXPECT_TRUE(tovrel::parseJson(juce::String::repeatedString("{\"a\":", 100000)).isVoid());
}

TEST(ParseJson, BracketsInsideStringsAreText)
{
    const auto parsed = tovrel::parseJson("{\"title\":\"" + juce::String::repeatedString("[{", 200) + "\\\"]\"}");
    ASSERT_TRUE(parsed.isObject());
    EXPECT_TRUE(parsed["title"].toString().startsWith("[{[{"));

    // Closing brackets before the opening ones cannot buy depth.
    EXPECT_TRUE(tovrel::parseJson(juce::String::repeatedString("]", 100) + nested(100)).isVoid());
}

TEST(ParseJson, InvalidTextIsVoid)
{
    for (const auto* text : { "", "{", "{\"a\":}", "[1,2", "not json", "{\"a\":1" })
        EXPECT_TRUE(tovrel::parseJson(text).isVoid()) << text;
}
} // namespace
