/*
 * A click runs onClick, which opens an asynchronous menu, and its result comes back to
 * handleMenuResult. The stored info drives all of this: setInfo replaces it and decides
 * visibility, buildMenu picks the items from it, and the result handler reads it again when the
 * answer arrives. Painting uses only the palette, fixed at construction, and the button's hover
 * and press state.
 */
#include "tovrel/UpdateChip.h"

#include "board_ui/look/Fonts.h"
#include "platform/web/OpenUrl.h"
#include "tovrel/PaletteTokens.h"
#include "tovrel/UpdateStrings.h"

namespace tovrel
{
namespace
{
constexpr float cornerSize = 6.0f;
constexpr float fontHeight = 8.0f;
constexpr float fontKerning = 0.16f;
constexpr float hotFillAlpha = 0.22f, restFillAlpha = 0.09f;
// An integer alpha out of 255, unlike the float fills above: 140 gives about 0.55 opacity.
constexpr juce::uint8 restOutlineAlpha = 140;
} // namespace

UpdateChip::UpdateChip(Palette given) : juce::Button(strings::chipName), palette(paletteFromEnvironment(given))
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setTooltip(strings::chipTooltip);
    setVisible(false);
    onClick = [this] { showMenu(); };
}

UpdateChip::~UpdateChip() = default;

UpdateChip::Palette UpdateChip::paletteFromEnvironment(Palette given)
{
    const auto value = juce::SystemStats::getEnvironmentVariable("TOVREL_CHIP_PALETTE", {});
    if (const auto colours = readPaletteTokens(value))
        return Palette { *colours };
    return given;
}

void UpdateChip::setInfo(UpdateInfo newInfo, std::function<void(const juce::String&)> snooze)
{
    info = std::move(newInfo);
    onSnooze = std::move(snooze);
    // An important update shows even while snoozed; an unavailable one hides a chip that was
    // showing.
    setVisible(info.available && (info.important || ! info.snoozed));
    repaint();
}

juce::PopupMenu UpdateChip::buildMenu() const
{
    juce::PopupMenu menu;
    menu.addItem(whatChangedItem, strings::whatChangedIn + info.version);
    if (! info.important)
        menu.addItem(remindLaterItem, strings::remindLater);
    return menu;
}

void UpdateChip::showMenu()
{
    // The menu outlives nothing: a chip deleted while it is open drops the answer.
    buildMenu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this),
                              [chip = juce::Component::SafePointer<UpdateChip>(this)](int result) {
                                  // A menu dismissed without a choice gives 0, which matches
                                  // neither item and changes nothing.
                                  if (auto* target = chip.getComponent())
                                      target->handleMenuResult(result);
                              });
}

void UpdateChip::handleMenuResult(int id)
{
    if (id == whatChangedItem)
    {
        // The address comes from the downloaded document: only https or loopback http opens,
        // and never through a shell.
        const auto address = info.notes.isNotEmpty() ? info.notes : info.url;
        if (address.isNotEmpty())
            platform::openUrl(address);
    }
    else if (id == remindLaterItem && onSnooze)
    {
        // Only the chip is hidden here; info.snoozed stays as it was, so the next setInfo decides
        // visibility afresh.
        onSnooze(info.version);
        setVisible(false);
    }
}

void UpdateChip::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const bool hot = highlighted || down;
    const auto& colours = palette.colours;
    const float w = static_cast<float>(std::max(getWidth() - 1, 0));
    const float h = static_cast<float>(std::max(getHeight() - 1, 0));
    // The half-pixel inset keeps the one-pixel outline inside the bounds: at width 80 the box runs
    // from 0.5 to 79.5 and its stroke covers 0 to 80.
    const juce::Rectangle<float> box(0.5f, 0.5f, w, h);

    g.setColour(juce::Colour(colours[0]).withAlpha(hot ? hotFillAlpha : restFillAlpha));
    g.fillRoundedRectangle(box, cornerSize);
    g.setColour(hot ? juce::Colour(colours[1]) : juce::Colour(colours[0]).withAlpha(restOutlineAlpha));
    g.drawRoundedRectangle(box, cornerSize, 1.0f);

    auto font = board::fonts::standard(board::fonts::Kind::sans, fontHeight);
    font.setExtraKerningFactor(fontKerning);
    g.setFont(font);
    g.setColour(juce::Colour(hot ? colours[1] : colours[2]));
    g.drawText(strings::chipTop, juce::Rectangle<float>(0.5f, 2.0f, w, h / 2.0f), juce::Justification::centred, true);
    // The rows overlap to draw the two words together: with h = 20 the top one spans 2 to 12 and
    // this one 9 to 19.
    g.drawText(strings::chipBottom, juce::Rectangle<float>(0.5f, h / 2.0f - 1.0f, w, h - h / 2.0f),
               juce::Justification::centred, true);
}
} // namespace tovrel
