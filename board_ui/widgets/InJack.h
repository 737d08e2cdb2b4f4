#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace board
{
// The brass button on the board's input jack: a click opens the tuner, hovering shows a hint.
// Only its two circles take the mouse. Its drawing uses j = width / 77.
class InJack : public juce::Component
{
public:
    InJack();

    std::function<void()> onClick;
    std::function<void(bool)> onHover;

    bool hitTest(int x, int y) override;
    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

private:
    float unit() const { return static_cast<float>(getWidth()) / 77.0f; }

    juce::Path plug; // on a 24-unit grid

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(InJack)
};
} // namespace board
