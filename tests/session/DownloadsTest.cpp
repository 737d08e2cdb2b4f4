/*
 * Checks the steps around downloading a model: the file name it is saved under, the source record
 * kept with it, and which addresses may get the access token or be asked at all. File names come
 * from a model name and an address, and must stay legal and short enough. The record is built from
 * a tone parsed out of JSON, as the catalogue would deliver it. No case here needs a server, since
 * the one download tried uses addresses that are refused.
 */
#include "galdris/t3k/Downloads.h"

#include <gtest/gtest.h>

namespace
{
using galdris::t3k::downloadFileName;

juce::String repeated(const char* utf8, int times)
{
    juce::String text;
    // fromUTF8 is needed because juce::String's plain constructor doesn't take multi-byte text.
    for (int i = 0; i < times; ++i)
        text += juce::String::fromUTF8(utf8);
    return text;
}

TEST(DownloadFileName, TakesTheLegalNameAndTheAddressesExtension)
{
    struct Case
    {
        juce::String name, url, expected;
    };
    // The extension comes from the last part of the path, before any ? or #, in lower case; a
    // missing or unknown one such as .zip gives .nam. The dot in "m.d/1" belongs to a folder and
    // doesn't count. A name keeps its own extension when it matches the address's in any case, so
    // "Lead.NAM" stays, but "Lead.nam" at a .wav address becomes "Lead.nam.wav". A name with
    // nothing legal left gets the default one.
    const Case cases[] = {
        { "Cab / 1", "https://files.example/m/5002.WAV?x=1", "Cab  1.wav" },
        { "Cab / 1", "https://files.example/m/5002.wav#part", "Cab  1.wav" },
        { "Lead", "https://files.example/m/5002", "Lead.nam" },
        { "Lead", "https://files.example/m/5002.zip", "Lead.nam" },
        { "Lead", "https://files.example/m/5002.nam", "Lead.nam" },
        { "Lead.NAM", "https://files.example/m/5002.nam", "Lead.NAM" },
        { "Lead.nam", "https://files.example/m/5002.wav", "Lead.nam.wav" },
        { "Dense", "https://files.example/m/1.AIDAX", "Dense.aidax" },
        { "Dense", "https://files.example/m/1.json?sig=a.b", "Dense.json" },
        { "Dense", "https://files.example/m.d/1", "Dense.nam" },
        { "Odd: <name>?", "https://files.example/1.nam", "Odd name.nam" },
        { "", "https://files.example/m/1.nam", "TONE3000 capture.nam" },
        { "   ", "https://files.example/m/1.wav", "TONE3000 capture.wav" },
        { "///", "https://files.example/m/1.nam", "TONE3000 capture.nam" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(downloadFileName(c.name, c.url), c.expected) << c.name << " | " << c.url;
}

TEST(DownloadFileName, StaysWithinTwoHundredBytesOfUtf8)
{
    // 200 three-byte characters: the framework's 128-character cut still leaves 384 bytes.
    const auto name = downloadFileName(repeated("\xe6\xbc\xa2", 200), "https://files.example/m/1.nam");
    EXPECT_LE(name.getNumBytesAsUTF8(), 200u);
    EXPECT_TRUE(name.endsWith(".nam"));
    // ".nam" takes 4 of the 200 bytes, and 196 / 3 leaves 65 whole characters: 69 characters in
    // 199 bytes.
    EXPECT_EQ(name.length(), 4 + (200 - 4) / 3) << "cut at a character boundary";
    EXPECT_TRUE(name.startsWith(juce::String::fromUTF8("\xe6\xbc\xa2")));

    // A kept extension in the name survives the cut too.
    const auto kept = downloadFileName(repeated("\xc3\xa9", 120) + ".WAV", "https://files.example/m/1.wav");
    // 120 two-byte characters and ".WAV" are only 124 characters but 244 bytes, so it is the byte
    // limit that cuts here.
    EXPECT_LE(kept.getNumBytesAsUTF8(), 200u);
    EXPECT_TRUE(kept.endsWith(".WAV"));

    const auto ascii = downloadFileName(juce::String::repeatedString("a", 300), "https://files.example/m/1.nam");
    EXPECT_LE(ascii.getNumBytesAsUTF8(), 200u);
    EXPECT_TRUE(ascii.endsWith(".nam"));
}

t3k::ui::Tone aTone(bool withUser, const juce::String& displayName)
{
    // The title is padded on purpose, and the \n is a JSON escape because the string is raw, so
    // the parsed title ends in a real line break. displayName is pasted in unescaped and must hold
    // no quote or backslash.
    const auto json = juce::String(R"({"id": 42, "title": "  Brown Crunch \n", "gear": "amp", "format": "nam",
        "license": "cc-by-4.0", "url": "https://catalogue.example/tones/42",
        "images": ["https://pictures.example/42/a.jpg", "https://pictures.example/42/b.jpg"])")
                      + (withUser ? R"(, "user": {"username": "ampfolk", "display_name": ")" + displayName + "\"}" : juce::String())
                      + "}";
    return t3k::ui::readTone(juce::JSON::parse(json));
}

TEST(ToneMetadata, FillsTheSourceRecordOfAModel)
{
    t3k::ui::Model model;
    model.id = 7;
    model.name = "Lead";

    struct Case
    {
        const char* label;
        bool withUser;
        juce::String displayName;
        std::string creator, creatorName;
    };
    // A blank display name falls back to the user name, and a tone without a user leaves both
    // creator fields empty.
    const Case cases[] = {
        { "display name", true, "Amp Folk", "ampfolk", "Amp Folk" },
        { "blank display name", true, "  ", "ampfolk", "ampfolk" },
        { "no user", false, {}, "", "" },
    };
    for (const auto& c : cases)
    {
        const auto source = galdris::t3k::toneMetadata(aTone(c.withUser, c.displayName), model);
        galdris::SourceInfo expected;
        expected.service = "tone3000";
        expected.toneId = 42;
        expected.modelId = 7;
        expected.toneTitle = "Brown Crunch";
        expected.creator = c.creator;
        expected.creatorName = c.creatorName;
        expected.gear = "amp";
        expected.format = "nam";
        expected.license = "cc-by-4.0";
        expected.url = "https://catalogue.example/tones/42";
        // The first of the tone's two images.
        expected.image = "https://pictures.example/42/a.jpg";
        EXPECT_EQ(source, expected) << c.label;
    }

    // Fields the catalogue leaves out must end up empty and not stop the record from being made.
    auto bare = t3k::ui::readTone(juce::JSON::parse(R"({"id": 5, "title": "x"})"));
    const auto source = galdris::t3k::toneMetadata(bare, model);
    EXPECT_TRUE(source.image.empty());
    EXPECT_TRUE(source.license.empty());
}

TEST(TokenScope, OnlyTheServicesOriginGetsTheToken)
{
    using galdris::t3k::sendsTokenTo;
    const juce::String service = "https://api.service.example";
    // Scheme, host and port must all match, with host case ignored and a missing https port read
    // as 443. Another host under the same domain doesn't get the token, and an empty service
    // address matches nothing.
    EXPECT_TRUE(sendsTokenTo("https://api.service.example/m/1.nam", service));
    EXPECT_TRUE(sendsTokenTo("https://API.service.example:443/m/1.nam", service));
    EXPECT_FALSE(sendsTokenTo("https://files.service.example/m/1.nam", service));
    EXPECT_FALSE(sendsTokenTo("https://api.service.example:8443/m/1.nam", service));
    EXPECT_FALSE(sendsTokenTo("http://api.service.example/m/1.nam", service));
    EXPECT_FALSE(sendsTokenTo("file:///etc/passwd", service));
    EXPECT_FALSE(sendsTokenTo("https://api.service.example/m/1.nam", {}));
}

TEST(DownloadRefusal, AnAddressOutsideTheRuleIsNeverAsked)
{
    for (const char* url : { "file:///etc/hostname", "http://files.example/m/1.nam", "ftp://files.example/1.nam", "" })
    {
        const auto result = galdris::t3k::downloadBytes(url, "SECRET-token", "https://api.service.example");
        EXPECT_FALSE(result.ok) << url;
        // A refused address gives the caller a plain connection message and no bytes, without the
        // address or the token in the text.
        EXPECT_EQ(result.error, "TONE3000 could not be reached.") << url;
        EXPECT_TRUE(result.bytes.isEmpty()) << url;
    }
}
} // namespace
