#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace board
{
// The paper note pinned beside the input jack that explains the tuner: the first-run card
// with its GOT IT button (sticky) or the hover hint. It draws in a 172-unit-wide design space
// (k = width / 172), tilted 1.6 degrees; hit testing leaves the tilt out.
class TunerCoach : public juce::Component
{
public:
    TunerCoach();

    std::function<void()> onGotIt;
    bool sticky = true;

    // The body text laid out at a scale (design units times scale).
    static juce::TextLayout layoutBody(float scale);

    // In the coach's pixels.
    float unit() const { return static_cast<float>(getWidth()) / 172.0f; }
    juce::Rectangle<float> cardBounds() const;
    juce::Rectangle<float> hitArea() const;
    juce::Rectangle<float> gotItBounds() const;
    juce::Rectangle<float> gotItClickArea() const { return gotItBounds().expanded(6.0f * unit()); }

    bool hitTest(int x, int y) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

private:
    float cardHeight() const; // design units

    float bodyHeight; // T: the body's height at scale 1

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TunerCoach)
};
} // namespace board
