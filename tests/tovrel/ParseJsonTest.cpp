#include "tovrel/ParseJson.h"

#include <gtest/gtest.h>

#include <limits>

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
// JUCE's parser adds a number's integer digits up in 64 bits before it looks for a fraction:
// more than that is refused before it runs. Digits inside strings are text.
TEST(ParseJson, ANumberPastSixtyFourBitsIsVoid)
{
    const struct
    {
        const char* text;
        bool parses;
    } cases[] = {
        {"{\"id\": 9223372036854775807}", true},
        {"{\"id\": -9223372036854775807}", true},
        {"{\"id\": 00009223372036854775807}", true},
        {"{\"id\": 1.5e300, \"n\": 123456789012345678}", true},
        {"{\"id\": \"99999999999999999999999\"}", true},
        {"{\"id\": 9223372036854775808}", false},
        {"{\"id\": 10000000000000000000}", false},
        {"[1, 2, 123456789012345678901234567890]", false},
        {"{\"x\": 99999999999999999999.5}", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(! tovrel::parseJson(c.text).isVoid(), c.parses) << c.text;
    EXPECT_EQ((juce::int64) tovrel::parseJson("{\"id\": 9223372036854775807}")["id"], std::numeric_limits<juce::int64>::max());
}
} // namespace
