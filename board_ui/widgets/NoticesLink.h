#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace board
{
// The small engraved "OPEN-SOURCE NOTICES" text on the board that opens the notices sheet.
// Component name "notices"; its click is wired by the editor.
class NoticesLink : public juce::Button
{
public:
    NoticesLink();

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
};
} // namespace board
