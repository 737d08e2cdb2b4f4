#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace galdris_ui
{
// The dark pill with an engraved caption (SECOND GUITARIST, RESET, DONE, SAVE and the like).
class PillButton : public juce::Button
{
public:
    explicit PillButton(const juce::String& label);

    std::array<juce::uint32, 3> palette;
    juce::String label;

protected:
    void paintButton(juce::Graphics& g, bool highlighted, bool pressed) override;
};
} // namespace galdris_ui
