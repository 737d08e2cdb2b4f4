#pragma once

#include "galdris/GaldrisProcessor.h"
#include "galdris_ui/look/BrassLookAndFeel.h"
#include "galdris_ui/tray/TrayButton.h"
#include "galdris_ui/widgets/FootSwitch.h"
#include "galdris_ui/widgets/GateChip.h"
#include "galdris_ui/widgets/PillButton.h"
#include "galdris_ui/widgets/PowerDot.h"
#include "galdris_ui/widgets/TypeableSlider.h"

#include <array>
#include <memory>

namespace faceshot
{
// One sheet of every face part in its states, for a person to look at.
class LooksSheet : public juce::Component
{
public:
    explicit LooksSheet(galdris::GaldrisProcessor& processor);
    ~LooksSheet() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    galdris_ui::BrassLookAndFeel brass;
    std::array<galdris_ui::TypeableSlider, 4> knobs; // one hand, two hands, disabled, typing
    juce::Component disabledParent;
    galdris_ui::TypeableSlider knobInDisabledParent;
    std::array<galdris_ui::FootSwitch, 4> footSwitches; // off, on, disabled off, disabled on
    std::array<galdris_ui::PowerDot, 2> powerDots;      // off, on
    galdris_ui::PillButton pill { "SECOND GUITARIST" };
    galdris_ui::TrayButton trayLit { "LOAD" }, trayUnlit { "IMPORT" }, trayDisabled { "ACTIVE BUT OFF" },
        trayLong { "A CAPTION FAR TOO LONG FOR ITS PILL" };
    galdris_ui::GateChip chip, chipInactive;
};
} // namespace faceshot
