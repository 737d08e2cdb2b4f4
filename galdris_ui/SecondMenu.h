#pragma once

#include "galdris_ui/Accent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace galdris { class GaldrisProcessor; }

namespace galdris_ui
{
// The SECOND GUITARIST card over the whole face. Until its knobs are built it is a veil that
// any press dismisses.
class SecondMenu : public juce::Component
{
public:
    SecondMenu(galdris::GaldrisProcessor& processor, juce::LookAndFeel& knobLook, Accent accent);
    ~SecondMenu() override;

    std::function<void()> onDone;

    // Enables the card's knobs from the processor's second-amp mode.
    void syncEnabled();

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& event) override;

private:
    galdris::GaldrisProcessor& processor;
    juce::LookAndFeel& knobLook;
    Accent accent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SecondMenu)
};
} // namespace galdris_ui
