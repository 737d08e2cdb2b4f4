#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace galdris_ui
{
// The round stomp switch with its lamp-lit rim; only its round cap takes clicks.
class FootSwitch : public juce::Button
{
public:
    FootSwitch();

    bool hitTest(int x, int y) override;

protected:
    void paintButton(juce::Graphics& g, bool highlighted, bool pressed) override;

private:
    float capRadius() const;
};
} // namespace galdris_ui
