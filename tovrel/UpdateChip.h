#pragma once

#include "tovrel/UpdateInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace tovrel
{
// The small pill that reads "UPDATE" over "AVAILABLE" when the update check found a newer
// version. Its menu opens what changed or snoozes the reminder for seven days. Hidden until
// a result that qualifies arrives. Message thread only.
class UpdateChip : public juce::Button
{
public:
    // Colour 0: fill and resting outline; colour 1: outline and text when hot; colour 2: resting text.
    struct Palette
    {
        std::array<juce::uint32, 3> colours {};
    };

    static constexpr int whatChangedItem = 1;
    static constexpr int remindLaterItem = 2;

    explicit UpdateChip(Palette palette);
    ~UpdateChip() override;

    // TOVREL_CHIP_PALETTE as three ARGB tokens (as the face's palette reads them), else given.
    static Palette paletteFromEnvironment(Palette given);

    // Shown when the update is available and either important or not snoozed.
    void setInfo(UpdateInfo info, std::function<void(const juce::String& version)> onSnooze);

    // The click: the menu, shown asynchronously at the chip.
    void showMenu();
    juce::PopupMenu buildMenu() const;
    // A menu result: 1 opens the notes (or the url), 2 snoozes and hides; others do nothing.
    void handleMenuResult(int id);

    const Palette& getPalette() const { return palette; }
    const UpdateInfo& getInfo() const { return info; }

protected:
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

private:
    Palette palette;
    UpdateInfo info;
    std::function<void(const juce::String& version)> onSnooze;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(UpdateChip)
};
} // namespace tovrel
