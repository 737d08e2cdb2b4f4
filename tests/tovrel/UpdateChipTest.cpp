/*
 * Tests the button that tells of an update: when it shows, what its menu offers, which address it
 * opens and where its colours come from. setInfo hands it the result of a check together with a
 * snooze action that may be empty. The tests then call buildMenu and handleMenuResult directly, so
 * no menu has to appear on screen. OpenedAddresses takes the place of the browser while it lives,
 * and the last test paints the chip into an image to look at its outline.
 */
#include "platform/web/OpenUrl.h"
#include "tovrel/UpdateChip.h"
#include "tovrel/UpdateStrings.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using tovrel::UpdateChip;
using tovrel::UpdateInfo;

// Colour 0 draws the outline at rest and colour 1 when the button is hot; the last test relies on
// both.
const UpdateChip::Palette boardPalette { { 0xFFD4A95A, 0xFFF2D08E, 0xFFEFE3C8 } };

// The version is fixed, and the menu text and the snooze checks below expect just this one.
UpdateInfo offer(bool available, bool important, bool snoozed, const juce::String& notes = "https://example.invalid/notes",
                 const juce::String& url = "https://example.invalid/get")
{
    UpdateInfo info;
    info.available = available;
    info.important = important;
    info.snoozed = snoozed;
    info.version = "1.2.14";
    info.url = url;
    info.notes = notes;
    return info;
}

struct Item
{
    int id;
    juce::String text;
    bool enabled;
};

// Copies the fields out, because the caller passes a temporary menu that is gone by the time the
// items are checked.
std::vector<Item> itemsOf(const juce::PopupMenu& menu)
{
    std::vector<Item> items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        items.push_back({ it.getItem().itemID, it.getItem().text, it.getItem().isEnabled });
    return items;
}

// Every address the chip would open, kept instead of starting a browser.
class OpenedAddresses
{
public:
    OpenedAddresses()
    {
        // The opener is shared by the whole process, so the one found here is kept and put back by
        // the destructor. The lambda holds a pointer to this object, which must therefore not be
        // copied or moved. Returning true reports the address as opened.
        previous = platform::setUrlOpener([this](const juce::String& address) {
            opened.add(address);
            return true;
        });
    }
    ~OpenedAddresses() { platform::setUrlOpener(previous); }

    juce::StringArray opened;

private:
    platform::UrlOpener previous;
};

TEST(UpdateChip, StartsHiddenAsANamedPointingButtonWithItsTooltip)
{
    UpdateChip chip(boardPalette);
    EXPECT_FALSE(chip.isVisible());
    EXPECT_EQ(chip.getName(), "UPDATE AVAILABLE");
    EXPECT_EQ(chip.getTooltip(), "A newer version is available");
    EXPECT_EQ(chip.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));
    EXPECT_FALSE(chip.getInfo().available);
}

// The chip shows when available and (important or not snoozed). The menu follows importance alone:
// an important update loses its reminder entry, whether snoozed or not. The table holds all eight
// combinations of the three flags.
TEST(UpdateChip, ShowsAvailableUpdatesThatAreImportantOrNotSnoozed)
{
    struct Case
    {
        bool available, important, snoozed;
        bool visible;
        int items; // 1: "What changed in …" only; 2: with "Remind me in 7 days"
    };
    const Case cases[] = {
        { false, false, false, false, 2 }, { false, true, false, false, 1 }, { false, true, true, false, 1 },
        { false, false, true, false, 2 },  { true, false, true, false, 2 },  { true, true, true, true, 1 },
        { true, false, false, true, 2 },   { true, true, false, true, 1 },
    };
    // One chip for all rows, so setInfo has to hide it again as well as show it.
    UpdateChip chip(boardPalette);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "available " << c.available << ", important " << c.important << ", snoozed " << c.snoozed);
        chip.setInfo(offer(c.available, c.important, c.snoozed), {});
        EXPECT_EQ(chip.isVisible(), c.visible);
        const auto items = itemsOf(chip.buildMenu());
        // Fatal, since the lines below index into the list.
        ASSERT_EQ(items.size(), static_cast<size_t>(c.items));
        EXPECT_EQ(items[0].id, 1);
        EXPECT_EQ(items[0].text, "What changed in 1.2.14");
        EXPECT_TRUE(items[0].enabled);
        if (c.items == 2)
        {
            EXPECT_EQ(items[1].id, 2);
            EXPECT_EQ(items[1].text, "Remind me in 7 days");
        }
    }
}

// The notes win, and the url is used only when they are empty. Notes that are refused do not fall
// back to it: the javascript row has a good url and still opens nothing.
TEST(UpdateChip, WhatChangedOpensTheNotesOrTheUrlAndOnlySafeAddresses)
{
    struct Case
    {
        const char* notes;
        const char* url;
        const char* opened; // nullptr: nothing opens
    };
    const Case cases[] = {
        { "https://example.invalid/notes", "https://example.invalid/get", "https://example.invalid/notes" },
        { "", "https://example.invalid/get", "https://example.invalid/get" },
        { "", "", nullptr },
        { "http://127.0.0.1:8080/notes", "", "http://127.0.0.1:8080/notes" },
        { "https://x.invalid/$(touch /tmp/pwned)`id`", "", nullptr }, // not an address: never reaches a shell
        { "javascript:alert(1)", "https://example.invalid/get", nullptr },
        { "file:///etc/passwd", "", nullptr },
        { "http://example.invalid/notes", "", nullptr }, // plain http only to this machine
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "notes " << c.notes << ", url " << c.url);
        // Declared before the chip, so it is destroyed after it and catches whatever the chip
        // opens in its lifetime.
        OpenedAddresses browser;
        UpdateChip chip(boardPalette);
        chip.setInfo(offer(true, false, false, c.notes, c.url), {});
        chip.handleMenuResult(UpdateChip::whatChangedItem);
        if (c.opened == nullptr)
            EXPECT_TRUE(browser.opened.isEmpty()) << browser.opened.joinIntoString(" ");
        else
            EXPECT_EQ(browser.opened, juce::StringArray(c.opened));
        EXPECT_TRUE(chip.isVisible()); // the chip stays after "What changed"
    }
}

TEST(UpdateChip, RemindLaterSnoozesAndHidesOnlyWithASnoozeAction)
{
    OpenedAddresses browser;
    UpdateChip chip(boardPalette);
    juce::StringArray snoozed;
    chip.setInfo(offer(true, false, false), [&](const juce::String& version) { snoozed.add(version); });
    // JUCE reports 0 when a menu is closed without a choice; 3 and -1 belong to no entry. None of
    // them may do anything.
    for (const int other : { 0, 3, -1 })
        chip.handleMenuResult(other);
    EXPECT_TRUE(chip.isVisible());
    EXPECT_TRUE(snoozed.isEmpty());
    EXPECT_TRUE(browser.opened.isEmpty());

    chip.handleMenuResult(UpdateChip::remindLaterItem);
    EXPECT_EQ(snoozed, juce::StringArray("1.2.14"));
    EXPECT_FALSE(chip.isVisible());

    // The board's test state: a made-up version and no snooze action, so the chip stays.
    UpdateInfo madeUp;
    madeUp.available = true;
    madeUp.version = "1.2.1";
    chip.setInfo(madeUp, {});
    chip.handleMenuResult(UpdateChip::remindLaterItem);
    EXPECT_TRUE(chip.isVisible());
    // Still one: the second setInfo replaced the earlier action with an empty one, so the old
    // callback is not called again.
    EXPECT_EQ(snoozed.size(), 1);
    chip.handleMenuResult(UpdateChip::whatChangedItem); // no address: nothing opens
    EXPECT_TRUE(browser.opened.isEmpty());
}

// Anything but three tokens is dropped as a whole, and the palette passed in stays. Blanks around
// a token and a leading # or 0x are ignored. No alpha is filled in: "102030" becomes 0x00102030,
// which is fully transparent.
TEST(UpdateChip, TheEnvironmentPaletteNeedsExactlyThreeTokens)
{
    struct Case
    {
        const char* value; // nullptr: unset
        std::array<juce::uint32, 3> colours;
    };
    const Case cases[] = {
        { nullptr, boardPalette.colours },
        { "FF102030,FF405060", boardPalette.colours },
        { "FF102030,FF405060,FF708090,FFA0B0C0", boardPalette.colours },
        { "FF102030,FF405060,FF708090", { 0xFF102030, 0xFF405060, 0xFF708090 } },
        { " #FF102030 , 0xFF405060,\tFF708090 ", { 0xFF102030, 0xFF405060, 0xFF708090 } },
        { "102030,FF405060,FF708090", { 0x00102030, 0xFF405060, 0xFF708090 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
        if (c.value == nullptr)
            unsetenv("TOVREL_CHIP_PALETTE");
        else
            setenv("TOVREL_CHIP_PALETTE", c.value, 1);
        EXPECT_EQ(UpdateChip::paletteFromEnvironment(boardPalette).colours, c.colours);
        // The constructor applies the variable over the palette it is given.
        EXPECT_EQ(UpdateChip(boardPalette).getPalette().colours, c.colours);
    }
    // Chips built by later tests would otherwise take their colours from the last row.
    unsetenv("TOVREL_CHIP_PALETTE");
}

TEST(UpdateChip, TheOutlineTakesTheHighlightWhenHot)
{
    UpdateChip chip(boardPalette);
    chip.setBounds(0, 0, 73, 32);
    chip.setInfo(offer(true, false, false), {});
    const auto leftOutline = [&] {
        // Column 0 at half of the height of 32 lies on the left edge, away from the corners. The
        // chip is painted alone, with no parent behind it, so the alpha read here is its own.
        return chip.createComponentSnapshot(chip.getLocalBounds(), true, 1.0f).getPixelAt(0, 16);
    };
    const juce::Colour highlight(boardPalette.colours[1]);
    // Allows 8 steps per channel for blending and rounding, and wants alpha at 247 or more, which
    // is 255 - 8. The outline at rest, at alpha 140, fails on that already.
    const auto near = [](juce::Colour a, juce::Colour b) {
        return std::abs(a.getRed() - b.getRed()) <= 8 && std::abs(a.getGreen() - b.getGreen()) <= 8
            && std::abs(a.getBlue() - b.getBlue()) <= 8 && a.getAlpha() >= 247;
    };

    const auto resting = leftOutline();
    EXPECT_FALSE(near(resting, highlight)) << resting.toDisplayString(true);
    EXPECT_GT(resting.getAlpha(), 100); // the outline is there, in colour 0 at alpha 140
    for (const auto state : { juce::Button::buttonOver, juce::Button::buttonDown })
    {
        // Sets the state directly, so no mouse has to be moved.
        chip.setState(state);
        const auto hot = leftOutline();
        EXPECT_TRUE(near(hot, highlight)) << hot.toDisplayString(true);
    }
    // The highlight must go again with the state, not stay once it has been shown.
    chip.setState(juce::Button::buttonNormal);
    EXPECT_FALSE(near(leftOutline(), highlight));
}
} // namespace
