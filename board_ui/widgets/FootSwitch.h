#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace wembrel_ui
{
// A pedal's stomp switch: a toggle button (component name "foot") bound to the pedal's "_on"
// parameter. With the shared base images loaded the tile has painted the switch, so only the
// press shading and the glow are drawn; otherwise the whole switch is drawn.
class FootSwitch : public juce::Button
{
public:
    FootSwitch();

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
};
} // namespace wembrel_ui
