#include "platform/text/XmlText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
std::string repeated(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// The cases of the reader fuzzer's finds and the forms our own writers use.
TEST(XmlText, DepthIsCountedAsJucesParserReadsIt)
{
    const std::string head = "<?xml version=\"1.0\"?>\n";
    const struct
    {
        const char* what;
        std::string text;
        bool readable;
    } cases[] = {
        {"a presets file", head + "<P><preset name=\"A &amp; B\"><T a=\"1\"/><T a='2'/></preset><!-- c --></P>", true},
        {"many empty siblings", head + "<P>" + repeated("<T v=\"x>y\"/>", 5000) + "</P>", true},
        {"63 levels", repeated("<a>", 63) + repeated("</a>", 63), true},
        {"65 levels", repeated("<a>", 65) + repeated("</a>", 65), false},
        {"65 levels never closed", repeated("<a >", 65), false},
        {"closes in quotes are text", "<r>" + repeated("<a x=\"</a></a></a>\">", 65) + "</r>", false},
        // Found by the reader fuzzer: a quote closed early leaves a malformed attribute, where
        // JUCE ends that element and reads on as markup what looked quoted.
        {"markup after a malformed attribute", "<r><p name=\"A" + repeated("<a>", 100) + "{\"a\":" + repeated("<a>", 100) + "</r>", false},
        {"nesting through comments inside tags", repeated("<a<!-- -->>", 65), false},
        {"an entity running to a far ';'", "<r a=\"&x\">" + repeated("</r>", 10) + ";\"</r>", false},
        {"not UTF-8", "<r a=\"\xc0\x80\"/>", false},
        {"a stray continuation byte in text", "<r>\x80</r>", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::isReadableXml(c.text.data(), c.text.size(), 64), c.readable) << c.what;
    // Found by the reader fuzzer: an empty settings file is read with no bytes at all.
    EXPECT_TRUE(platform::isReadableXml(nullptr, 0, 64));
}

TEST(XmlText, AStateIsReadInItsBinaryFrame)
{
    const auto frame = [](const std::string& xml, int declared) {
        std::string bytes("VC2!", 4);
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<char>((declared >> shift) & 0xFF));
        return bytes + xml + std::string(1, '\0');
    };
    const auto deep = repeated("<a>", 40);
    const struct
    {
        const char* what;
        std::string bytes;
        bool readable;
    } cases[] = {
        {"a shallow state", frame("<S><P id=\"a\" value=\"1\"/></S>", 28), true},
        {"a deep state", frame(deep, static_cast<int>(deep.size())), false},
        {"a deep state beyond its declared length", frame("<S/>" + deep, 4), true},
        {"a state not UTF-8", frame("<S v=\"\xff\"/>", 9), false},
        {"no magic: not an XML state", "PLAINBYTES" + deep, true},
        {"a negative length", frame(deep, -5), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::isReadableXmlState(c.bytes.data(), static_cast<int>(c.bytes.size()), 32), c.readable) << c.what;
}
} // namespace
