#include "platform/text/Utf8Text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
TEST(Utf8Text, OnlyWellFormedUtf8Passes)
{
    const struct
    {
        std::string bytes;
        bool wellFormed;
    } cases[] = {
        {"", true},
        {"plain ascii", true},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb8", true},
        {std::string("zero\0inside", 11), true},
        {"\xf4\x8f\xbf\xbf", true},             // U+10FFFF
        {"\x80", false},                         // a stray continuation byte
        {"\xc3", false},                         // cut short at the end
        {"\xe2\x82", false},
        {"\xc3(", false},                        // a lead without its continuation
        {"\xc0\x80", false},                     // an overlong zero
        {"\xc1\xbf", false},
        {"\xe0\x80\xaf", false},                 // overlong '/'
        {"\xf0\x80\x80\xaf", false},
        {"\xed\xa0\x80", false},                 // a surrogate
        {"\xf4\x90\x80\x80", false},             // past U+10FFFF
        {"\xf8\x88\x80\x80\x80", false},
        {"\xff\xfe", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::isWellFormedUtf8(c.bytes.data(), c.bytes.size()), c.wellFormed) << testing::PrintToString(c.bytes);
}
} // namespace

namespace
{
TEST(Utf8Text, EveryByteThatStartsNoSequenceBecomesOneReplacementCharacter)
{
    const juce::String replacement = juce::String::charToString(0xFFFD);
    const struct
    {
        std::string bytes;
        juce::String expected;
    } cases[] = {
        {"", {}},
        {"caf\xc3\xa9.nam", juce::String::fromUTF8("caf\xc3\xa9.nam")},
        {"bad\xff.nam", "bad" + replacement + ".nam"},
        {"\xc3(", replacement + "("},                              // a lead without its continuation
        {"\xe2\x82", replacement + replacement},                   // cut short at the end
        {"\xc0\x80x", replacement + replacement + "x"},            // an overlong zero hides nothing
        {"\xed\xa0\x80", replacement + replacement + replacement}, // a surrogate
        {"ok \xf0\x9f\x8e\xb8 \x80", juce::String::fromUTF8("ok \xf0\x9f\x8e\xb8 ") + replacement},
    };
    for (const auto& c : cases)
    {
        const auto text = platform::textFromUtf8(c.bytes);
        EXPECT_EQ(text, c.expected) << testing::PrintToString(c.bytes);
        // What comes out is safe for JUCE's copying and searching.
        const char* raw = text.toRawUTF8();
        EXPECT_TRUE(platform::isWellFormedUtf8(raw, std::strlen(raw))) << testing::PrintToString(c.bytes);
        EXPECT_EQ(text.lastIndexOf("."), c.expected.lastIndexOf("."));
    }
}
} // namespace
