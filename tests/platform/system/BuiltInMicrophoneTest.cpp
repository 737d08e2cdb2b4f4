#include "platform/system/BuiltInMicrophone.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

namespace
{
// A made-up ALSA card tree: a laptop's codec at card 0, a USB interface at card 1, a
// digital-microphone card at card 2 and an HDMI codec without any microphone at card 3.
juce::File laptopTree()
{
    const auto root = juce::File(juce::String(quorvane_test::temporaryHome())).getChildFile("asound-" + juce::Uuid().toString());
    root.createDirectory();
    root.getChildFile("cards").replaceWithText(" 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n"
                                               "                      HDA Intel PCH at 0xf7f10000 irq 33\n"
                                               " 1 [Interface      ]: USB-Audio - Scarlett 2i2 USB\n"
                                               "                      Focusrite Scarlett 2i2 USB at usb-0000:00:14.0-2, high speed\n"
                                               " 2 [sofhdadsp      ]: sof-hda-dsp - sof-hda-dsp\n"
                                               "                      LENOVO-20XW\n"
                                               " 3 [HDMI           ]: HDA-Intel - HDA ATI HDMI\n"
                                               "                      HDA ATI HDMI at 0xf7e60000 irq 34\n");
    const auto card0 = root.getChildFile("card0");
    card0.createDirectory();
    card0.getChildFile("codec#0").replaceWithText("Codec: Realtek ALC3246\nNode 0x12 [Pin Complex] wcaps 0x40040b: Stereo Amp-In\n"
                                                  "  Pin Default 0x90a60130: [Fixed] Mic at Int N/A\n");
    const auto card1 = root.getChildFile("card1");
    card1.createDirectory();
    card1.getChildFile("usbid").replaceWithText("1235:8210\n");
    // A USB card that also claims a fixed microphone stays an interface.
    card1.getChildFile("codec#0").replaceWithText("  Pin Default 0x90a60130: [Fixed] Mic at Int N/A\n");
    root.getChildFile("card2").createDirectory();
    const auto card3 = root.getChildFile("card3");
    card3.createDirectory();
    card3.getChildFile("codec#0").replaceWithText("  Pin Default 0x18560010: [Jack] Digital Out at Int HDMI\n");
    return root;
}
} // namespace

TEST(BuiltInMicrophone, JudgesInputsByTheirAlsaCardFiles)
{
    const auto root = laptopTree();
    const struct
    {
        const char* input;
        bool builtIn;
    } cases[] = {
        { "HDA Intel PCH, ALC3246 Analog", true },       // codec lists a fixed internal mic
        { "sof-hda-dsp, DMIC Raw", true },               // a digital microphone device
        { "sof-hda-dsp, HDA Analog", false },            // the same card's other device, no codec file
        { "Scarlett 2i2 USB, USB Audio", false },         // usbid
        { "HDA ATI HDMI, HDMI 0", false },                // a codec without a microphone pin
        { "Default ALSA Input", false },
        { "Pulseaudio input", false },
        { "Unknown Card, Analog", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::isBuiltInMicrophone(c.input, root), c.builtIn) << c.input;
}

TEST(BuiltInMicrophone, AnEmptyOrMissingTreeHoldsNoBuiltInMicrophone)
{
    const auto empty = juce::File(juce::String(quorvane_test::temporaryHome())).getChildFile("asound-empty");
    empty.createDirectory();
    EXPECT_FALSE(platform::isBuiltInMicrophone("HDA Intel PCH, ALC3246 Analog", empty));
    EXPECT_FALSE(platform::isBuiltInMicrophone("HDA Intel PCH, ALC3246 Analog", empty.getChildFile("absent")));
}
