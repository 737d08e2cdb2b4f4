#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The brass pill below the tiles that puts every unpinned pedal back into the house order.
// Component name "house"; its click is wired by the editor.
class HousePill : public juce::Button
{
public:
    HousePill();

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
};
