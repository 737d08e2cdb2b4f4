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

// Found by the reader fuzzer: a reply or a file that is not UTF-8 (a lead byte with nothing
// after it) sent the nesting walk past the end of the text. Well-formed text still parses.
TEST(ParseJson, TextThatIsNotUtf8IsVoid)
{
    for (const std::string& bytes : { std::string("{\"a\": \"x\xf0"), std::string("[\"\xc0\x80\"]"), std::string("{\"a\":\x80 1}") })
        EXPECT_TRUE(tovrel::parseJson(juce::String::fromUTF8(bytes.data(), (int) bytes.size())).isVoid());
    const std::string accented = "{\"name\": \"Caf\xc3\xa9\"}";
    const auto value = tovrel::parseJson(juce::String::fromUTF8(accented.data(), (int) accented.size()));
    ASSERT_TRUE(value.isObject());
    EXPECT_EQ(value["name"].toString().getNumBytesAsUTF8(), 5u);
}
} // namespace
