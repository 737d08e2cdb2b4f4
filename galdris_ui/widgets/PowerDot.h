#pragma once

#include "galdris_ui/look/Accent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace galdris_ui
{
// The small power lamp; its owner makes it toggle on click.
class PowerDot : public juce::Button
{
public:
    PowerDot();

    Accent accent = paletteAccent();

protected:
    void paintButton(juce::Graphics& g, bool highlighted, bool pressed) override;
};
} // namespace galdris_ui
